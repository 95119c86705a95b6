// The header-only Ogg Vorbis reader the browser build uses for clip lengths, checked against
// libsndfile (the desktop reader) on every sound the game ships, and on broken bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "engine/audio/ogg_vorbis_info.h"
#include "engine/audio/sound_file_info.h"

namespace {

// Binary mode keeps the bytes as they are on every platform. The stream's state is not checked, so
// a file that cannot be opened gives an empty vector.
std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Looks only at the folder itself, not below it. The directory iterator promises no order, so
// front() in the tests below may be a different sound on another machine.
std::vector<std::filesystem::path> GameSounds() {
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(TULLO_TEST_ASSETS_DIR) / "audio"))
        if (e.path().extension() == ".ogg") files.push_back(e.path());
    return files;
}

TEST(OggVorbisInfo, AgreesWithLibsndfileOnEveryGameSound) {
    const auto files = GameSounds();
    // With no files the loop below would check nothing and still pass.
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        const auto expected = engine::ReadSoundFileInfo(file);
        const auto read = engine::ReadOggVorbisInfo(ReadBytes(file));
        EXPECT_EQ(read.sampleRate, expected.sampleRate);
        EXPECT_EQ(read.channels, expected.channels);
        EXPECT_NEAR(read.lengthSeconds, expected.lengthSeconds, 1e-3);
        // Two readers that both gave 0 would agree, so the length must also be positive.
        EXPECT_GT(read.lengthSeconds, 0);
    }
}

TEST(OggVorbisInfo, ACutFileReadsUpToItsLastWholePage) {
    const auto bytes = ReadBytes(GameSounds().front());
    const auto whole = engine::ReadOggVorbisInfo(bytes);
    // The stream's headers are at its start and survive the cut, so the rate still reads the same,
    // while the last whole page left lies earlier and gives a shorter length.
    const std::vector<std::uint8_t> half(bytes.begin(), bytes.begin() + static_cast<long>(bytes.size() / 2));
    const auto cut = engine::ReadOggVorbisInfo(half);
    EXPECT_LT(cut.lengthSeconds, whole.lengthSeconds);
    EXPECT_EQ(cut.sampleRate, whole.sampleRate);
}

TEST(OggVorbisInfo, BytesThatAreNotOggVorbisAreRefusedWithTheReason) {
    auto notVorbis = ReadBytes(GameSounds().front());
    // Byte 26 of an Ogg page header holds the number of segments, and the table of their sizes
    // starts at byte 27. The packet follows the table and begins with a type byte, so the tag is
    // at 28 plus the count: with one segment, at byte 29.
    notVorbis[28 + notVorbis[26]] = 'X';  // the first packet's "vorbis" tag
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* says;
    } cases[] = {
        {"empty", {}, "not an Ogg file"},
        {"a WAV header", {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}, "not an Ogg file"},
        {"Ogg, not Vorbis", notVorbis, "not Vorbis"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            engine::ReadOggVorbisInfo(c.bytes);
            // Reached only when nothing was thrown. It records the failure and lets the remaining
            // cases run.
            ADD_FAILURE() << "read without an error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

}  // namespace
