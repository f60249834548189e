// --screenshot and --record through the built binary: the demo's picture and
// recording agree with its screen files.
#include <png.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/core/cp437.h"
#include "machine/video/screen_png.h"
#include "tests/support/cast_replay.h"
#include "tests/support/kestrum_binary.h"
#include "tests/support/spine_support.h"
#include "tests/support/test_machine.h"

namespace {

using kestrum::test::ReadHostFile;

// Decodes through libpng's simplified API into three bytes per pixel, so a picture of the expected
// size gives 640 * 400 * 3 = 768000 bytes. A decoding failure and a wrong size both come back as
// an empty vector, which lets the caller cover them with one check.
std::vector<uint8_t> Rgb(const std::string& png) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, png.data(), png.size())) return {};
  // Set between the two calls: the first fills in the file's own format, and the second converts
  // to whatever stands here. PNG_IMAGE_SIZE depends on it too.
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> pixels(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  return image.width == 640 && image.height == 400 ? pixels : std::vector<uint8_t>{};
}

// The cells of a screen file and its attributes file.
std::vector<uint8_t> CellsOf(const std::string& text, const std::string& attrs) {
  // Cells come out as character, attribute, character, attribute, row after row, the order
  // ScreenPng is given them in.
  std::vector<uint8_t> cells;
  size_t at = 0, attrAt = 0;
  while (at < text.size()) {
    const size_t end = text.find('\n', at);
    const std::optional<std::string> row = machine::cp437::FromUtf8(text.substr(at, end - at));
    // A row that does not convert adds no cells, so the result falls short of the size the test
    // demands.
    for (char c : row.value_or("")) {
      cells.push_back(static_cast<uint8_t>(c));
      // Two hex digits stand for one cell: "1F" becomes 31.
      cells.push_back(static_cast<uint8_t>(std::stoi(attrs.substr(attrAt, 2), nullptr, 16)));
      attrAt += 2;
    }
    ++attrAt;  // the line end
    at = end + 1;
  }
  return cells;
}

TEST(ScreenPictures, TheDemosPictureAndRecordingShowItsFinalScreen) {
  kestrum::test::TempDir dir;
  const kestrum::test::BinaryRun run = kestrum::test::RunKestrum(
      dir, {"--demo", "--headless", "--set", "clock=1995-06-05T12:00:00", "--keys", "n", "--screen",
            "screen.txt", "--screen-attrs", "attrs.txt", "--screenshot", "demo.png", "--record",
            "demo.cast"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string screen = ReadHostFile(dir.path() / "screen.txt");
  const std::string attrs = ReadHostFile(dir.path() / "attrs.txt");

  const kestrum::test::Replay replay =
      kestrum::test::PlayCast(ReadHostFile(dir.path() / "demo.cast"));
  // More than two times, so that the loop below compares at least two neighbouring pairs.
  EXPECT_GT(replay.times.size(), 2u);
  for (size_t i = 1; i < replay.times.size(); ++i) EXPECT_GE(replay.times[i], replay.times[i - 1]);
  EXPECT_EQ(replay.ScreenText(), screen);
  EXPECT_EQ(replay.ScreenAttrs(), attrs);

  const std::vector<uint8_t> cells = CellsOf(screen, attrs);
  // 80 columns * 25 rows * 2 bytes.
  ASSERT_EQ(cells.size(), 4000u);
  const std::vector<uint8_t> picture = Rgb(ReadHostFile(dir.path() / "demo.png"));
  ASSERT_FALSE(picture.empty());
  // Both sides are decoded first, so only pixels have to agree, not the compressed bytes of the
  // two PNG files.
  EXPECT_TRUE(picture == Rgb(machine::ScreenPng(cells.data())));
}

TEST(ScreenPictures, AFileThatCannotBeWrittenIsStatus74) {
  kestrum::test::TempDir dir;
  for (const char* option : {"--screenshot", "--record"}) {
    const kestrum::test::BinaryRun run = kestrum::test::RunKestrum(
        dir, {"--headless", option, (dir.path() / "missing/x").string(), "/COMP"});
    EXPECT_EQ(run.status, 74) << option << run.err;
    // rfind from position 0 can match only at the very start, so this is a prefix test.
    EXPECT_EQ(run.err.rfind("kestrum: ", 0), 0u) << run.err;
  }
}

}  // namespace
