// Writes the manual pages and the shell completions from the manual's tables:
//   kestrum_manual OUTDIR TEMPLATEDIR
// OUTDIR gets NAME.1 for each page, kestrum.bash and _kestrum (from the
// templates kestrum.bash.in and _kestrum.in in TEMPLATEDIR).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>

#include "app/cli.h"
#include "app/completion.h"
#include "app/man_page.h"
#include "app/manual.h"

namespace {

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Written beside the target and renamed into place: never half a file.
void WriteAll(const std::filesystem::path& path, const std::string& text) {
  const std::filesystem::path temporary = path.string() + ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) throw std::runtime_error("cannot write " + temporary.string());
  }
  std::filesystem::rename(temporary, path);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: kestrum_manual OUTDIR TEMPLATEDIR\n";
    return 64;
  }
  try {
    const std::filesystem::path out = argv[1], templates = argv[2];
    std::filesystem::create_directories(out);
    const std::string version = kestrum::app::kVersion;
    for (const kestrum::app::manual::Page* page : kestrum::app::manual::Pages()) {
      WriteAll(out / (std::string(page->name) + ".1"), kestrum::app::ManPage(*page, version));
    }
    const auto words = kestrum::app::CompletionWords(version);
    for (const char* name : {"kestrum.bash", "_kestrum"}) {
      const std::string text = ReadAll(templates / (std::string(name) + ".in"));
      WriteAll(out / name, kestrum::app::FillTemplate(text, words));
    }
  } catch (const std::exception& e) {
    std::cerr << "kestrum_manual: " << e.what() << '\n';
    return 1;
  }
  return 0;
}
