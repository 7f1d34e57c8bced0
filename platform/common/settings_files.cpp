// The settings files, read whole into storage that lasts the run.
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "environment.h"

namespace {

struct Kept {
  std::string file;
  int32_t line;
  std::string name;
  std::string value;
  bool othersMayRead;
};

std::deque<Kept> kept;
std::vector<SettingsFileLine> lines;
std::string badFile;

std::vector<std::string> Files() {
  std::vector<std::string> files = {"/etc/quendrix.conf"};
  const char* config = EnvironmentValue("XDG_CONFIG_HOME");
  const char* home = EnvironmentValue("HOME");
  // The base directory counts only when it is an absolute path.
  if (config != nullptr && config[0] == '/')
    files.push_back(std::string(config) + "/quendrix/quendrix.conf");
  else if (home != nullptr && home[0] == '/')
    files.push_back(std::string(home) + "/.config/quendrix/quendrix.conf");
  return files;
}

bool IsNameCharacter(char c, bool first) {
  return (c >= 'A' && c <= 'Z') || c == '_' || (!first && c >= '0' && c <= '9');
}

// Whether text is NAME=value, with name and value taken from it.
bool SplitSetting(const std::string& text, std::string* name, std::string* value) {
  const size_t equals = text.find('=');
  if (equals == std::string::npos || equals == 0)
    return false;
  for (size_t i = 0; i < equals; ++i) {
    if (!IsNameCharacter(text[i], i == 0))
      return false;
  }
  *name = text.substr(0, equals);
  *value = text.substr(equals + 1);
  return true;
}

}  // namespace

int16_t SettingsFilesRead(SettingsFileLine* bad) {
  kept.clear();
  lines.clear();
  bool allGood = true;
  for (const std::string& file : Files()) {
    std::ifstream in(file);
    struct stat facts {};
    if (!in || stat(file.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
      continue;
    const bool othersMayRead = (facts.st_mode & (S_IRGRP | S_IROTH)) != 0;
    std::string text;
    for (int32_t number = 1; std::getline(in, text); ++number) {
      if (!text.empty() && text.back() == '\r')
        text.pop_back();
      const size_t start = text.find_first_not_of(" \t");
      if (start == std::string::npos || text[start] == '#')
        continue;
      std::string name;
      std::string value;
      if (!SplitSetting(text.substr(start), &name, &value)) {
        if (allGood) {
          badFile = file;
          *bad = SettingsFileLine{badFile.c_str(), number, "", "", othersMayRead};
        }
        allGood = false;
        continue;
      }
      kept.push_back(Kept{file, number, name, value, othersMayRead});
    }
  }
  for (const Kept& each : kept)
    lines.push_back(SettingsFileLine{each.file.c_str(), each.line, each.name.c_str(),
                                     each.value.c_str(),
                                     each.othersMayRead ? int16_t{1} : int16_t{0}});
  return allGood ? 0 : -1;
}

const SettingsFileLine* SettingsFileLineAt(int32_t index) {
  return index >= 0 && static_cast<size_t>(index) < lines.size()
             ? &lines[static_cast<size_t>(index)]
             : nullptr;
}
