// The page is written in one pass: the head with its policy and style, the header with the
// facts, the empty places the script fills, the data, and the script last, so that the page
// shows its header while the data is still arriving. The data's records are made in pieces
// by the workers and written in order (data_tree/ordered_text.hpp), so a page of millions of
// entries never exists whole in memory.
//
// Everything that comes from the disk lands in one of two places, each with its own escaping
// (html/page_text.hpp): the header's markup (the paths, the root's name, the hardlink
// summary) and the data's strings. The policy allows only the page's own script and style by
// their hashes, so that a mistake in either escaping still runs nothing.
#include "html/page.hpp"

#include <fmt/format.h>

#include "data_tree/ordered_text.hpp"
#include "html/assets.hpp"
#include "html/page_text.hpp"
#include "json_data.hpp"
#include "json_data/fd_sink.hpp"
#include "json_data/fields.hpp"
#include "util/sha256.hpp"

namespace vorn::html {
namespace {

std::string hash_source(std::string_view text) {
  const auto digest = sha256(text);
  return "'sha256-" +
         base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
         "'";
}

// "2026-04-02 12:03 UTC", and the machine form for the time element.
struct DateTexts {
  std::string shown;
  std::string machine;
};

DateTexts date_texts(std::time_t date) {
  std::tm utc{};
  if (::gmtime_r(&date, &utc) == nullptr) return {"unknown", ""};
  char shown[32];
  char machine[32];
  std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M UTC", &utc);
  std::strftime(machine, sizeof machine, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return {shown, machine};
}

std::string_view format_name(BytesFormat format) {
  switch (format) {
    case BytesFormat::PlainNumber:
      return "plain";
    case BytesFormat::MetricUnits:
      return "metric";
    case BytesFormat::BinaryUnits:
      return "binary";
  }
  return "metric";
}

// The quantity's option value, or for a tree read from a document its unit.
template <Size S>
std::string_view quantity_name(const PageFacts& facts) {
  return facts.quantity.empty() ? json::kUnitName<S> : std::string_view(facts.quantity);
}

// The names the header gives the tree: the paths, or the root's own name.
std::vector<std::string> shown_paths(const PageFacts& facts, std::string_view root_name) {
  std::vector<std::string> out;
  for (const auto& path : facts.paths) out.push_back(shown_name(path));
  if (out.empty()) out.push_back(shown_name(root_name));
  return out;
}

template <Size S>
std::string head_and_header(const DataTree<OsStringDisplay, S>& tree, const PageFacts& facts,
                            std::string_view summary) {
  const auto paths = shown_paths(facts, tree.name().bytes());
  std::string joined_paths;
  for (const auto& path : paths) {
    if (!joined_paths.empty()) joined_paths += ", ";
    joined_paths += path;
  }
  std::string out;
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  out += content_security_policy();
  out += "\">\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  out += "<meta name=\"color-scheme\" content=\"light dark\">\n";
  out += fmt::format("<meta name=\"generator\" content=\"vorn {}\">\n", kProgramVersion);
  out += "<title>Disk usage of ";
  append_markup(out, joined_paths);
  out += "</title>\n<style>";
  out += kPageStyle;
  out += "</style>\n</head>\n<body>\n<header>\n<h1>Disk usage of";
  for (std::size_t i = 0; i < paths.size(); ++i) {
    out += i == 0 ? " " : ", ";
    out += "<bdi class=\"path\">";
    append_markup(out, paths[i]);
    out += "</bdi>";
  }
  const auto date = date_texts(facts.date);
  const std::string total = chart_text(tree.size(), chart_format<S>(facts.bytes_format));
  out += "</h1>\n<dl class=\"facts\">\n<div><dt>Total</dt><dd id=\"total\">";
  append_markup(out, total);
  out += "</dd></div>\n<div><dt>Quantity</dt><dd id=\"quantity\">";
  append_markup(out, quantity_name<S>(facts));
  out += "</dd></div>\n<div><dt>Measured</dt><dd><time id=\"date\" datetime=\"";
  out += date.machine;
  out += "\">";
  out += date.shown;
  out += fmt::format("</time></dd></div>\n<div><dt>Made by</dt><dd>vorn {}</dd></div>\n</dl>\n",
                     kProgramVersion);
  out +=
      "</header>\n"
      "<nav id=\"crumbs\" aria-label=\"Zoomed into\"></nav>\n"
      "<main>\n"
      "<div id=\"view\">\n"
      "<div id=\"map\" tabindex=\"0\" role=\"application\" aria-roledescription=\"treemap\" "
      "aria-label=\"Treemap of the disk usage\" aria-describedby=\"keys\"></div>\n"
      "<aside id=\"side\">\n<div id=\"legend\"></div>\n"
      "<p id=\"keys\">Keys: \xe2\x86\x91 \xe2\x86\x93 siblings, \xe2\x86\x92 into, "
      "\xe2\x86\x90 out, Enter zooms in, Backspace or Escape zooms out.</p>\n</aside>\n"
      "</div>\n"
      "<div id=\"tip\" role=\"tooltip\" hidden></div>\n"
      "<p id=\"status\" class=\"hidden-text\" aria-live=\"polite\"></p>\n"
      "<section id=\"largest-section\">\n<h2 id=\"largest-title\">Largest entries</h2>\n"
      "<table id=\"largest\">\n<thead><tr><th scope=\"col\">Entry</th><th scope=\"col\">Size</th>"
      "<th scope=\"col\">Share of the whole</th><th scope=\"col\">Entries</th></tr></thead>\n"
      "<tbody></tbody>\n</table>\n</section>\n";
  if (!summary.empty()) {
    out += "<section id=\"hardlinks\">\n<h2>Hardlinks</h2>\n<pre>";
    append_markup(out, summary);
    out += "</pre>\n</section>\n";
  }
  out +=
      "<noscript><p>The treemap and the table are drawn by the page's own script, which this "
      "browser does not run.</p></noscript>\n</main>\n";
  return out;
}

// The data's opening, up to the records.
template <Size S>
std::string data_head(const DataTree<OsStringDisplay, S>& tree, const PageFacts& facts,
                      bool change) {
  std::string out = "<script type=\"application/json\" id=\"vorn-data\">{\"v\":1,\"unit\":";
  append_script_string(out, json::kUnitName<S>);
  out += ",\"format\":";
  append_script_string(out, std::is_same_v<S, Blocks> ? "plain" : format_name(facts.bytes_format));
  out += ",\"quantity\":";
  append_script_string(out, quantity_name<S>(facts));
  out += ",\"items\":";
  if (std::is_same_v<S, Items>) {
    out += "\"size\"";
  } else if (!facts.whole_below) {
    out += "null";
  } else if (*facts.whole_below == std::numeric_limits<std::uint64_t>::max()) {
    out += "\"all\"";
  } else {
    out += std::to_string(*facts.whole_below);
  }
  // Several paths are joined under "(total)", whose children are named by their whole paths.
  const bool joined =
      facts.paths.size() > 1 || (facts.paths.empty() && tree.name().bytes() == "(total)");
  out += joined ? ",\"joined\":true" : ",\"joined\":false";
  out += change ? ",\"change\":true" : ",\"change\":false";
  out += ",\"nodes\":[";
  return out;
}

}  // namespace

std::string content_security_policy() {
  return "default-src 'none'; script-src " + hash_source(kPageScript) + "; style-src " +
         hash_source(kPageStyle) +
         "; img-src 'none'; base-uri 'none'; form-action 'none'; "
         "require-trusted-types-for 'script'; trusted-types 'none'";
}

template <Size S>
Expected<void, std::string> write_page(int fd, const DataTree<OsStringDisplay, S>& tree,
                                       const PageFacts& facts, std::string_view summary,
                                       const ChangeOf<S>* change) {
  json::FdSink out(fd);
  out.append(head_and_header(tree, facts, summary));
  out.append(data_head(tree, facts, change != nullptr));
  par_write_ordered(tree, NodeRecords<S>{.change = change}, [&](std::string_view piece) {
    out.write_through(piece);
    return !out.failed();
  });
  out.append("]}</script>\n<script>");
  out.append(kPageScript);
  out.append("</script>\n</body>\n</html>\n");
  out.flush();
  if (out.failed()) return unexpected(out.error_text());
  return {};
}

template Expected<void, std::string> write_page(int, const DataTree<OsStringDisplay, Bytes>&,
                                                const PageFacts&, std::string_view,
                                                const ChangeOf<Bytes>*);
template Expected<void, std::string> write_page(int, const DataTree<OsStringDisplay, Blocks>&,
                                                const PageFacts&, std::string_view,
                                                const ChangeOf<Blocks>*);
template Expected<void, std::string> write_page(int, const DataTree<OsStringDisplay, Items>&,
                                                const PageFacts&, std::string_view,
                                                const ChangeOf<Items>*);

}  // namespace vorn::html
