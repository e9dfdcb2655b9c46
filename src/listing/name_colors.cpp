#include "listing/name_colors.h"

namespace kestrune {
namespace {

// What dircolors gives when no file of the user's says otherwise (dircolors -p).
constexpr std::string_view kDefaultColors =
    "rs=0:di=01;34:ln=01;36:mh=00:pi=40;33:so=01;35:do=01;35:bd=40;33;01:cd=40;33;01:"
    "or=40;31;01:mi=00:su=37;41:sg=30;43:ca=00:tw=30;42:ow=34;42:st=37;44:ex=01;32:"
    "*.tar=01;31:*.tgz=01;31:*.arc=01;31:*.arj=01;31:*.taz=01;31:*.lha=01;31:*.lz4=01;31:"
    "*.lzh=01;31:*.lzma=01;31:*.tlz=01;31:*.txz=01;31:*.tzo=01;31:*.t7z=01;31:"
    "*.zip=01;31:*.z=01;31:*.dz=01;31:*.gz=01;31:*.lrz=01;31:*.lz=01;31:*.lzo=01;31:"
    "*.xz=01;31:*.zst=01;31:*.tzst=01;31:*.bz2=01;31:*.bz=01;31:*.tbz=01;31:*.tbz2=01;31:"
    "*.tz=01;31:*.deb=01;31:*.rpm=01;31:*.jar=01;31:*.war=01;31:*.ear=01;31:*.sar=01;31:"
    "*.rar=01;31:*.alz=01;31:*.ace=01;31:*.zoo=01;31:*.cpio=01;31:*.7z=01;31:*.rz=01;31:"
    "*.cab=01;31:*.wim=01;31:*.swm=01;31:*.dwm=01;31:*.esd=01;31:*.avif=01;35:"
    "*.jpg=01;35:*.jpeg=01;35:*.mjpg=01;35:*.mjpeg=01;35:*.gif=01;35:*.bmp=01;35:"
    "*.pbm=01;35:*.pgm=01;35:*.ppm=01;35:*.tga=01;35:*.xbm=01;35:*.xpm=01;35:*.tif=01;35:"
    "*.tiff=01;35:*.png=01;35:*.svg=01;35:*.svgz=01;35:*.mng=01;35:*.pcx=01;35:"
    "*.mov=01;35:*.mpg=01;35:*.mpeg=01;35:*.m2v=01;35:*.mkv=01;35:*.webm=01;35:"
    "*.webp=01;35:*.ogm=01;35:*.mp4=01;35:*.m4v=01;35:*.mp4v=01;35:*.vob=01;35:"
    "*.qt=01;35:*.nuv=01;35:*.wmv=01;35:*.asf=01;35:*.rm=01;35:*.rmvb=01;35:*.flc=01;35:"
    "*.avi=01;35:*.fli=01;35:*.flv=01;35:*.gl=01;35:*.dl=01;35:*.xcf=01;35:*.xwd=01;35:"
    "*.yuv=01;35:*.cgm=01;35:*.emf=01;35:*.ogv=01;35:*.ogx=01;35:*.aac=00;36:*.au=00;36:"
    "*.flac=00;36:*.m4a=00;36:*.mid=00;36:*.midi=00;36:*.mka=00;36:*.mp3=00;36:"
    "*.mpc=00;36:*.ogg=00;36:*.ra=00;36:*.wav=00;36:*.oga=00;36:*.opus=00;36:*.spx=00;36:"
    "*.xspf=00;36:*~=00;90:*#=00;90:*.bak=00;90:*.old=00;90:*.orig=00;90:*.part=00;90:"
    "*.rej=00;90:*.swp=00;90:*.tmp=00;90:*.dpkg-dist=00;90:*.dpkg-old=00;90:"
    "*.ucf-dist=00;90:*.ucf-new=00;90:*.ucf-old=00;90:*.rpmnew=00;90:*.rpmorig=00;90:"
    "*.rpmsave=00;90";

bool EndsWithIgnoringCase(std::string_view name, std::string_view ending) {
  if (ending.size() > name.size()) return false;
  const std::string_view tail = name.substr(name.size() - ending.size());
  for (std::size_t i = 0; i < ending.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; };
    if (lower(tail[i]) != lower(ending[i])) return false;
  }
  return true;
}

}  // namespace

NameColors::NameColors(std::string_view lsColors) {
  std::string_view rest = lsColors.empty() ? kDefaultColors : lsColors;
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string_view item = rest.substr(0, colon);
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    const std::size_t equals = item.find('=');
    if (equals == std::string_view::npos) continue;
    const std::string_view key = item.substr(0, equals);
    const std::string colour(item.substr(equals + 1));
    // Only digits and ";" may reach the terminal: anything else could be a sequence of its own.
    if (colour.find_first_not_of("0123456789;") != std::string::npos) continue;
    if (key == "di")
      m_folder = colour;
    else if (key == "ln")
      m_link = colour;
    else if (key == "ex")
      m_executable = colour;
    else if (key == "fi")
      m_file = colour;
    else if (key.size() > 1 && key[0] == '*')
      m_endings.emplace_back(key.substr(1), colour);
  }
}

std::string_view NameColors::For(ColoredKind kind, std::string_view name) const {
  switch (kind) {
    case ColoredKind::Folder:
      return m_folder;
    case ColoredKind::Link:
      return m_link;
    case ColoredKind::Executable:
      if (!m_executable.empty()) return m_executable;
      break;
    case ColoredKind::File:
      break;
  }
  // The last one listed wins, as with ls.
  for (auto it = m_endings.rbegin(); it != m_endings.rend(); ++it) {
    if (EndsWithIgnoringCase(name, it->first)) return it->second;
  }
  return m_file;
}

void NameColors::Start(std::string& out, std::string_view colour) {
  out += "\033[";
  out += colour;
  out += 'm';
}

void NameColors::End(std::string& out) {
  out += "\033[0m";
}

}  // namespace kestrune
