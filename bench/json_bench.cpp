// Timed write and read of a generated document of a few million nodes, against Boost.JSON's
// own parser as the yardstick. Run: json_bench [nodes]
#include <fcntl.h>
#include <unistd.h>
#include <boost/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "json_data.hpp"

using namespace vorn;

namespace {
double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0 here, and the loop below then leaves the root without
  // children.
  const long nodes = argc > 1 ? std::atol(argv[1]) : 3000000;
  using R = Reflection<std::string, Bytes>;
  R root{"/home/user", Bytes{0}, {}};
  long made = 0;
  // Only files count towards `nodes`, directories come on top: 3000000 makes 30000 directories of
  // 100 files each. With 250 the inner check stops the third directory at 50.
  for (long d = 0; made < nodes; ++d) {
    R dir{"directory-" + std::to_string(d), Bytes{4096}, {}};
    for (int f = 0; f < 100 && made < nodes; ++f, ++made) {
      dir.children.push_back(R{"file name " + std::to_string(f) + ".txt", Bytes{123456789}, {}});
    }
    root.children.push_back(std::move(dir));
  }
  const JsonData data{std::string("0.23.0"), JsonTree<Bytes>{std::move(root), {}}};
  const char* path = "/tmp/vorn_json_bench.json";
  const int out = ::open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The clock starts once the file is open and stops before it is closed, so neither call is in
  // the figure.
  auto start = std::chrono::steady_clock::now();
  if (!write_json_document(out, data)) return 1;
  const double write_s = seconds_since(start);
  ::close(out);

  // A new descriptor starts at offset 0, while `out` is write-only.
  const int in = ::open(path, O_RDONLY);
  start = std::chrono::steady_clock::now();
  auto back = read_json_document(in);
  const double read_s = seconds_since(start);
  ::close(in);
  if (!back) {
    std::fprintf(stderr, "%s\n", back.error().c_str());
    return 1;
  }

  // Loaded before the clock restarts, so Boost's time covers parsing from memory alone, while the
  // read above started from a descriptor.
  std::string text;
  {
    FILE* f = std::fopen(path, "rb");
    char buf[1 << 16];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
  }
  start = std::chrono::steady_clock::now();
  auto value = boost::json::parse(text);
  const double boost_s = seconds_since(start);
  const double mb = static_cast<double>(text.size()) / 1e6;
  std::printf("%.0f MB: write %.3f s (%.0f MB/s), read %.3f s (%.0f MB/s), boost dom %.3f s\n", mb,
              write_s, mb / write_s, read_s, mb / read_s, boost_s);
  // KEEP set to anything, even an empty value, leaves the file in place.
  if (!std::getenv("KEEP")) ::unlink(path);
  return value.is_object() ? 0 : 1;
}
