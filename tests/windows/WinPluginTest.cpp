// Kovatine.x64.dll loaded through its entry point by our host library, as a Windows host does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/os/files.h"
#include "platform/os/library.h"
#include "tools/vsthost/buffers.h"
#include "tools/vsthost/plugin.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The chunk's patch: what follows the name and its terminating NUL.
Bytes patchOf(const Bytes& chunk) {
    const auto nul = std::find(chunk.begin(), chunk.end(), 0);
    return nul == chunk.end() ? Bytes() : Bytes(nul + 1, chunk.end());
}

class WinPlugin : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(plugin.load(KV_PLUGIN_DLL, error)) << error;
        plugin.open();
        plugin.setSampleRate(44100);
        plugin.setBlockSize(256);
    }
    void TearDown() override { plugin.close(); }

    vsthost::Plugin plugin;
};

TEST_F(WinPlugin, AnnouncesChunksAndAnEditor) {
    const AEffect* e = plugin.effect();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->magic, kEffectMagic);
    EXPECT_TRUE(e->flags & effFlagsProgramChunks);
    EXPECT_TRUE(e->flags & effFlagsCanReplacing);
    EXPECT_TRUE(e->flags & effFlagsHasEditor);
    EXPECT_EQ(plugin.effectName(), "KovatineFX");
}

// Patches saved on Linux load here and save back to the same bytes, and they sound.
TEST_F(WinPlugin, FactoryPresetsRoundTripAndPlay) {
    const std::vector<std::string> presets = os::listFiles(KV_PRESET_DIR, "*.srp");
    ASSERT_GE(presets.size(), 5u);
    for (const std::string& name : presets) {
        SCOPED_TRACE(name);
        const auto file = os::readFile(os::joinPath(KV_PRESET_DIR, name));
        ASSERT_TRUE(file.has_value());
        Bytes chunk(1, 0);
        chunk.insert(chunk.end(), file->begin(), file->end());
        ASSERT_EQ(plugin.setChunk(chunk.data(), chunk.size(), false), 1);
        EXPECT_EQ(patchOf(plugin.getChunk(false)), Bytes(file->begin(), file->end()));
    }

    const auto demo = os::readFile(os::joinPath(KV_PRESET_DIR, "Demo Synth.srp"));
    ASSERT_TRUE(demo.has_value());
    Bytes chunk(1, 0);
    chunk.insert(chunk.end(), demo->begin(), demo->end());
    ASSERT_EQ(plugin.setChunk(chunk.data(), chunk.size(), false), 1);
    plugin.resume();
    plugin.startProcess();
    vsthost::AudioBuffers in(2, 256), out(2, 256);
    double energy = 0;
    for (int block = 0; block < 100; ++block) {
        if (block == 0) plugin.processEvents({vsthost::midi(0, 0x90, 57, 100)});
        if (block == 60) plugin.processEvents({vsthost::midi(0, 0x80, 57, 0)});
        ASSERT_TRUE(plugin.process(in.data(), out.data(), 256));
        for (int c = 0; c < 2; ++c) {
            for (int i = 0; i < 256; ++i) {
                const float v = out.channel(c)[i];
                ASSERT_TRUE(std::isfinite(v));
                energy += double(v) * v;
            }
        }
    }
    plugin.stopProcess();
    plugin.suspend();
    EXPECT_GT(std::sqrt(energy / (100.0 * 256 * 2)), 0.01);
}

// The plug-in in a folder and with a data folder whose names no code page holds: Paths.ini
// beside it leads to the data folder, relative or absolute, and Config.ini there is read (its
// rack height shows in the editor's size, which hosts may ask for even without an editor).
TEST(WinPluginFolders, FindsPathsAndConfigUnderUnicodeNames) {
    namespace fs = std::filesystem;
    const auto utf8 = [](const fs::path& p) {
        const std::u8string s = p.u8string();
        return std::string(s.begin(), s.end());
    };
    const std::string root = utf8(fs::temp_directory_path()) + "kv-Ordner-ü-音";
    const std::string plugins = os::joinPath(root, "Plug-ins é");
    const std::string data = os::joinPath(root, "Dàta ß");
    ASSERT_TRUE(os::createFolder(plugins));
    ASSERT_TRUE(os::createFolder(data));
    const std::string dll = os::joinPath(plugins, "Kovatine.x64.dll");
    const auto bytes = os::readFile(KV_PLUGIN_DLL);
    ASSERT_TRUE(bytes && os::writeFileAtomically(dll, *bytes));
    ASSERT_TRUE(os::writeFileAtomically(os::joinPath(data, "Config.ini"),
                                        "[Options]\r\nviewable_rows=4\r\n"));

    const auto heightWith = [&](const char* pathsIni) {
        os::writeFileAtomically(os::joinPath(plugins, "Paths.ini"), pathsIni);
        vsthost::Plugin plugin;
        std::string error;
        EXPECT_TRUE(plugin.load(dll, error)) << error;
        const auto rect = plugin.editGetRect();
        return rect ? rect->bottom - rect->top : -1;
    };
    const int twoRows = heightWith("[Paths]\r\ndata_path=nowhere\r\n");
    ASSERT_GT(twoRows, 0);
    EXPECT_GT(heightWith("[Paths]\r\ndata_path=..\\Dàta ß\r\n"), twoRows);
    EXPECT_GT(heightWith(("[Paths]\r\ndata_path=" + data + "\r\n").c_str()), twoRows);
    std::error_code ignored;
    fs::remove_all(fs::path(std::u8string(root.begin(), root.end())), ignored);
}

}  // namespace
