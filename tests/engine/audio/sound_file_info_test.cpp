// Sound lengths read from the files' headers: WAV and Ogg Vorbis as libsndfile writes them, an
// Ogg stream whose last page is more than one read block from the end, and files that are not
// sound.
#include "engine/audio/sound_file_info.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>
#include <string>

#include "tests/engine/audio/sound_fixtures.h"
#include "tests/harness/temp_folder.h"

namespace engine::test {
namespace {

TEST(SoundFileInfoTest, LengthRateAndChannelsOfWavAndOggVorbis) {
    TempFolder folder;
    const struct {
        const char* name;
        double seconds;
        SoundFormat format;
    } cases[] = {
        {"short.wav", 0.25, SoundFormat::Wav}, {"long.wav", 3.0, SoundFormat::Wav},
        {"short.ogg", 0.1, SoundFormat::Ogg},  {"long.ogg", 20.0, SoundFormat::Ogg},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.Path() / c.name;
        WriteTone(file, c.seconds, c.format);
        const SoundFileInfo info = ReadSoundFileInfo(file);
        EXPECT_NEAR(info.lengthSeconds, c.seconds, 1e-4);
        EXPECT_EQ(info.sampleRate, 22050);
        EXPECT_EQ(info.channels, 1);
    }

    // The last page is looked for a block at a time from the end; bytes after the stream (a tag
    // a tool appended) put it several blocks away.
    const auto tagged = folder.Path() / "tagged.ogg";
    std::filesystem::copy_file(folder.Path() / "long.ogg", tagged);
    std::ofstream(tagged, std::ios::binary | std::ios::app) << std::string(200 * 1024 + 13, 'T');
    EXPECT_NEAR(ReadSoundFileInfo(tagged).lengthSeconds, 20.0, 1e-4);
}

TEST(SoundFileInfoTest, WhatIsNotSoundIsRefusedWithTheReason) {
    TempFolder folder;
    WriteTone(folder.Path() / "tone.ogg", 1.0, SoundFormat::Ogg);
    WriteTone(folder.Path() / "tone.wav", 1.0, SoundFormat::Wav);
    const auto prefix = [&](const char* from, std::size_t bytes) {
        std::ifstream in(folder.Path() / from, std::ios::binary);
        std::string text(bytes, '\0');
        in.read(text.data(), static_cast<std::streamsize>(bytes));
        return text;
    };
    const struct {
        const char* name;
        std::string bytes;
        const char* reason;
    } cases[] = {
        {"empty.ogg", "", "too short"},
        {"text.wav", "this is not a sound", "neither a WAV"},
        {"cut.ogg", prefix("tone.ogg", 30), "cut short"},
        {"flac.ogg", prefix("tone.ogg", 28) + std::string("\x7f" "FLAC....................", 24), "not Vorbis"},
        {"no-data.wav", prefix("tone.wav", 36), "no format or no data"},
        {"no-format.wav", std::string("RIFF\0\0\0\0WAVEdata\4\0\0\0abcd", 24), "before its format"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = folder.Path() / c.name;
        WriteTextFile(file, c.bytes);
        try {
            ReadSoundFileInfo(file);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find("not a readable sound file"), std::string::npos) << m;
            EXPECT_NE(m.find(c.reason), std::string::npos) << m;
        }
    }
}

}  // namespace
}  // namespace engine::test
