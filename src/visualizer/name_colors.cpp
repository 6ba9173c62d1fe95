/*
 * Parses a colour list in the LS_COLORS syntax once into tables, then writes names with the codes
 * found there. The constructor splits the list into entries, undoes ls's escapes and stores each
 * value by kind, by suffix or as an indicator. The suffix index is built after that, because it
 * holds positions in suffixes_ and depends on their final order. append() asks codes() for a
 * name's value and puts the indicators round it. Neither changes the object, so the references
 * codes() returns stay valid as long as the object does.
 */
#include "visualizer/name_colors.hpp"

#include <cctype>

namespace vorn {
namespace {

// What `dircolors -b` prints with Debian's database (coreutils 9.1), which ls uses when
// LS_COLORS is unset: made with `env -u LS_COLORS dircolors -b`.
constexpr std::string_view kDebianDefaults =
    "rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:cd=40;33;01:"
    "or=40;31;01:mi=00:su=37;41:sg=30;43:ca=00:tw=30;42:ow=34;42:st=37;44:ex=01;32:"
    "*.tar=01;31:*.tgz=01;31:*.arc=01;31:*.arj=01;31:*.taz=01;31:*.lha=01;31:*.lz4=01;31:"
    "*.lzh=01;31:*.lzma=01;31:*.tlz=01;31:*.txz=01;31:*.tzo=01;31:*.t7z=01;31:*.zip=01;31:"
    "*.z=01;31:*.dz=01;31:*.gz=01;31:*.lrz=01;31:*.lz=01;31:*.lzo=01;31:*.xz=01;31:"
    "*.zst=01;31:*.tzst=01;31:*.bz2=01;31:*.bz=01;31:*.tbz=01;31:*.tbz2=01;31:*.tz=01;31:"
    "*.deb=01;31:*.rpm=01;31:*.jar=01;31:*.war=01;31:*.ear=01;31:*.sar=01;31:*.rar=01;31:"
    "*.alz=01;31:*.ace=01;31:*.zoo=01;31:*.cpio=01;31:*.7z=01;31:*.rz=01;31:*.cab=01;31:"
    "*.wim=01;31:*.swm=01;31:*.dwm=01;31:*.esd=01;31:*.avif=01;35:*.jpg=01;35:*.jpeg=01;35:"
    "*.mjpg=01;35:*.mjpeg=01;35:*.gif=01;35:*.bmp=01;35:*.pbm=01;35:*.pgm=01;35:*.ppm=01;35:"
    "*.tga=01;35:*.xbm=01;35:*.xpm=01;35:*.tif=01;35:*.tiff=01;35:*.png=01;35:*.svg=01;35:"
    "*.svgz=01;35:*.mng=01;35:*.pcx=01;35:*.mov=01;35:*.mpg=01;35:*.mpeg=01;35:*.m2v=01;35:"
    "*.mkv=01;35:*.webm=01;35:*.webp=01;35:*.ogm=01;35:*.mp4=01;35:*.m4v=01;35:*.mp4v=01;35:"
    "*.vob=01;35:*.qt=01;35:*.nuv=01;35:*.wmv=01;35:*.asf=01;35:*.rm=01;35:*.rmvb=01;35:"
    "*.flc=01;35:*.avi=01;35:*.fli=01;35:*.flv=01;35:*.gl=01;35:*.dl=01;35:*.xcf=01;35:"
    "*.xwd=01;35:*.yuv=01;35:*.cgm=01;35:*.emf=01;35:*.ogv=01;35:*.ogx=01;35:*.aac=00;36:"
    "*.au=00;36:*.flac=00;36:*.m4a=00;36:*.mid=00;36:*.midi=00;36:*.mka=00;36:*.mp3=00;36:"
    "*.mpc=00;36:*.ogg=00;36:*.ra=00;36:*.wav=00;36:*.oga=00;36:*.opus=00;36:*.spx=00;36:"
    "*.xspf=00;36:*~=00;90:*#=00;90:*.bak=00;90:*.old=00;90:*.orig=00;90:*.part=00;90:"
    "*.rej=00;90:*.swp=00;90:*.tmp=00;90:*.dpkg-dist=00;90:*.dpkg-old=00;90:*.ucf-dist=00;90:"
    "*.ucf-new=00;90:*.ucf-old=00;90:*.rpmnew=00;90:*.rpmorig=00;90:*.rpmsave=00;90:";

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // The casts matter: std::tolower is undefined for a negative char, which a byte of a UTF-8
    // name can be. Folding goes byte by byte, so the sizes can be compared first.
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// ls's escapes in a value: \e, \a and the like, octal and hex, and ^X for control characters.
std::string unescaped(std::string_view value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    const char c = value[i];
    // The low five bits give the control character: '[' is 0x5b, and 0x5b & 0x1f is 0x1b, so ^[ is
    // ESC. A caret at the very end has nothing to modify and is kept as it is.
    if (c == '^' && i + 1 < value.size()) {
      const char next = value[++i];
      out += next == '?' ? '\x7f' : static_cast<char>(next & 0x1f);
      continue;
    }
    // An ordinary character, or a backslash with nothing after it, is copied unchanged; the length
    // test also keeps the read of the next byte inside the value.
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    const char e = value[++i];
    switch (e) {
      case 'a':
        out += '\a';
        break;
      case 'b':
        out += '\b';
        break;
      case 'e':
        out += '\033';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'v':
        out += '\v';
        break;
      case '?':
        out += '\x7f';
        break;
      case '_':
        out += ' ';
        break;
      case 'x': {
        // At most two digits are taken, so \x1bc is byte 27 (1 * 16 + 11) followed by a plain c.
        // With no hex digit after the x, the result is a zero byte.
        int v = 0;
        int digits = 0;
        while (digits < 2 && i + 1 < value.size() &&
               std::isxdigit(static_cast<unsigned char>(value[i + 1]))) {
          const char h = value[++i];
          v = v * 16 + (std::isdigit(static_cast<unsigned char>(h)) ? h - '0'
                                                                    : (std::tolower(h) - 'a' + 10));
          ++digits;
        }
        out += static_cast<char>(v);
        break;
      }
      default:
        if (e >= '0' && e <= '7') {
          // The first digit is already read, so up to two more follow: \033 goes 0, 3, 3 * 8 + 3 =
          // 27.
          int v = e - '0';
          for (int digits = 1;
               digits < 3 && i + 1 < value.size() && value[i + 1] >= '0' && value[i + 1] <= '7';
               ++digits) {
            v = v * 8 + (value[++i] - '0');
          }
          out += static_cast<char>(v);
        } else {
          // Any other escaped character stands for itself: a doubled backslash gives one, and an
          // escaped caret is not read as the start of a control character.
          out += e;
        }
    }
  }
  return out;
}

int kind_index(std::string_view key) {
  static constexpr std::pair<std::string_view, FileKind> kKeys[] = {
      {"fi", FileKind::Plain},       {"ex", FileKind::Executable}, {"di", FileKind::Directory},
      {"ln", FileKind::Symlink},     {"pi", FileKind::Fifo},       {"so", FileKind::Socket},
      {"bd", FileKind::BlockDevice}, {"cd", FileKind::CharDevice},
  };
  for (const auto& [name, kind] : kKeys) {
    if (key == name) return static_cast<int>(kind);
  }
  // Tells the constructor to try the other keys; a result of 0 or more is used directly as an
  // index into by_kind_.
  return -1;
}

}  // namespace

NameColors::NameColors(std::string_view ls_colors) {
  while (!ls_colors.empty()) {
    const auto end = ls_colors.find(':');
    const std::string_view entry = ls_colors.substr(0, end);
    // Dropping the entry before it is examined lets every `continue` below move on to the next
    // one. `entry` stays valid, since only the view shrinks, not the text under it.
    ls_colors.remove_prefix(end == std::string_view::npos ? ls_colors.size() : end + 1);
    const auto equals = entry.find('=');
    // Also skips the empty entry between two colons, and guarantees that key.front() below has a
    // character to read.
    if (equals == std::string_view::npos || equals == 0) continue;
    const std::string_view key = entry.substr(0, equals);
    std::string value = unescaped(entry.substr(equals + 1));
    if (key.front() == '*') {
      suffixes_.emplace_back(unescaped(key.substr(1)), std::move(value));
    } else if (const int kind = kind_index(key); kind >= 0) {
      by_kind_[kind] = std::move(value);
    } else if (key == "or") {
      orphan_ = std::move(value);
    } else if (key == "lc") {
      left_ = std::move(value);
    } else if (key == "rc") {
      right_ = std::move(value);
    } else if (key == "ec") {
      end_ = std::move(value);
    } else if (key == "rs") {
      reset_ = std::move(value);
    }
  }
  // Walking backwards puts the last given suffix first in its bucket: for *.gz=A:*.gz=B the bucket
  // of 'z' is {1, 0}, so codes() meets B first.
  for (std::size_t i = suffixes_.size(); i-- > 0;) {
    const std::string& suffix = suffixes_[i].first;
    if (suffix.empty()) continue;  // a bare "*" would colour every file alike: left out
    by_last_[std::tolower(static_cast<unsigned char>(suffix.back()))].push_back(i);
  }
  // ln=target colours a link as what it points to, which the chart does not know.
  if (by_kind_[static_cast<int>(FileKind::Symlink)] == "target") {
    // An empty value makes append() write the name alone; the word itself would otherwise go out
    // between left_ and right_ as if it were codes.
    by_kind_[static_cast<int>(FileKind::Symlink)].clear();
  }
}

NameColors NameColors::defaults() {
  return NameColors(kDebianDefaults);
}

NameColors NameColors::from(const std::string* ls_colors) {
  // A list that is not empty replaces the defaults entirely: with only di=01;33, a .tar file has
  // no colour.
  if (ls_colors == nullptr || ls_colors->empty()) return defaults();
  return NameColors(*ls_colors);
}

const std::string& NameColors::codes(std::string_view full_name, FileKind kind, bool orphan) const {
  if (kind == FileKind::Symlink && orphan && !orphan_.empty()) return orphan_;
  const std::string& own = by_kind_[static_cast<int>(kind)];
  // ls's own rule: an executable without a colour of its own is a file like any other.
  if (kind != FileKind::Plain && !(kind == FileKind::Executable && own.empty())) return own;
  const auto ends_with = [&](const std::string& suffix, bool any_case) {
    if (full_name.size() < suffix.size()) return false;
    const auto tail = full_name.substr(full_name.size() - suffix.size());
    return any_case ? same_ignoring_case(tail, suffix) : tail == suffix;
  };
  if (!full_name.empty()) {
    const auto& candidates = by_last_[std::tolower(static_cast<unsigned char>(full_name.back()))];
    // The exact pass must finish before case is ignored. With *.gz=A:*.GZ=B, x.gz gets A although
    // B comes first in the bucket; x.Gz matches neither exactly and gets B in the second pass.
    // Buckets are keyed by the folded byte, so both passes see both entries.
    for (const bool any_case : {false, true}) {
      for (const std::size_t i : candidates) {
        if (ends_with(suffixes_[i].first, any_case)) return suffixes_[i].second;
      }
    }
  }
  return by_kind_[static_cast<int>(FileKind::Plain)];
}

void NameColors::append(std::string& out, std::string_view shown, std::string_view full_name,
                        FileKind kind, bool orphan) const {
  const std::string& sgr = codes(full_name, kind, orphan);
  // Codes that only reset count as no colour, which spares the escape sequences on both sides of
  // the name.
  if (sgr.empty() || sgr == "0" || sgr == "00") {
    out += shown;
    return;
  }
  out += left_;
  out += sgr;
  out += right_;
  out += shown;
  // With the defaults, a directory src becomes ESC[01;34m, src, ESC[0m; a given ec replaces all
  // three closing parts.
  if (!end_.empty()) {
    out += end_;
  } else {
    out += left_;
    out += reset_;
    out += right_;
  }
}

}  // namespace vorn
