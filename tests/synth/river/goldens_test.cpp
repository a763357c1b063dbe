// The survey's pinned hashes: the small site's LAS, trajectory and truth files and the default valley's build
// summary. The generator promises the same bytes for the same settings on one build of one platform (the floating
// point of src/synth is compiled without contraction and its ties are broken by index), not across toolchains, so
// the hashes are kept per platform: a platform without a row skips and prints the hashes to pin.
#include "synth/river/builder.h"
#include "synth/river/scene.h"
#include "synth/river/survey.h"
#include "support/test_paths.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

namespace zelt::synth::river {
namespace {

std::string sha256Hex(const std::string& bytes)
{
    std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
    crypto_hash_sha256(digest.data(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    std::string hex;
    char two[3];
    for (unsigned char c : digest) {
        std::snprintf(two, sizeof two, "%02x", c);
        hex += two;
    }
    return hex;
}

std::string fileBytes(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The toolchain and machine the hashes below were made with.
std::string platformKey()
{
    std::string key;
#if defined(__x86_64__)
    key = "x86_64";
#elif defined(__aarch64__)
    key = "aarch64";
#else
    key = "other";
#endif
#if defined(__linux__)
    key += "-linux";
#elif defined(_WIN32)
    key += "-windows";
#endif
#if defined(__clang__)
    key += "-clang" + std::to_string(__clang_major__);
#elif defined(__GNUC__)
    key += "-gcc" + std::to_string(__GNUC__);
#elif defined(_MSC_VER)
    key += "-msvc" + std::to_string(_MSC_VER);
#endif
    return key;
}

using Hashes = std::map<std::string, std::string>;  // file or "summary" -> SHA-256

// Pinned per platform. A change of any scene step, the flight or a writer changes these on purpose: re-pin them
// from the test's output after checking the change is meant.
const std::map<std::string, Hashes>& pinned()
{
    static const std::map<std::string, Hashes> table = {
        {"x86_64-linux-gcc12",
         {
             {".las", "ee13d5c1379b7954ac92fb6004eaa17872bcb059cb45b2ac61555e7cc5fa7a8a"},
             {"_trajectory.csv", "8fb7e9c16b14901b18b1b3eb71ef5f6f69a51e89e14f7e25c57fbb5fbec11f32"},
             {"_truth.dxf", "a83192239c132f25e67da088d9391566984878731e9ededf5764ac693e166c37"},
             {"_truth.json", "b9d2ec3f221c1dabf16b25e7401b64fe501cd25cbfdd50f7db0ce68034f0d412"},
             {"_trees.csv", "d7da914bb71d75c54556600817a82133a915455a089d764b3919496a7d21fa27"},
             {"summary", "0f6bd085cf0ed67b2e68e115c6c436f66847199f95c683b28185a448712e0079"},
         }},
    };
    return table;
}

Hashes madeHere()
{
    Hashes made;
    test::TempDir dir;
    const std::string base = (dir.path() / "small").string();
    Params small;  // the small site: 400 x 300 m flown once
    small.siteLength = 400;
    small.siteWidth = 300;
    small.missions = 1;
    small.pulseRate = 4000;
    std::string summary, error;
    EXPECT_TRUE(writeRiverSurvey(base + ".las", small, nullptr, &summary, &error)) << error;
    for (const char* suffix : {".las", "_trajectory.csv", "_truth.dxf", "_truth.json", "_trees.csv"})
        made[suffix] = sha256Hex(fileBytes(base + suffix));

    Scene scene;
    scene.params = clampParams(Params{});
    EXPECT_TRUE(buildScene(scene, nullptr, &error)) << error;
    made["summary"] = sha256Hex(scene.summary);
    return made;
}

TEST(RiverGoldens, TheSmallSurveysFilesAndTheDefaultSummaryHaveThisPlatformsPinnedHashes)
{
    ASSERT_GE(sodium_init(), 0);
    const Hashes made = madeHere();
    const auto row = pinned().find(platformKey());
    if (row == pinned().end()) {
        std::string text = "no hashes pinned for " + platformKey() + "; made here:";
        for (const auto& [name, hash] : made) text += "\n  {\"" + name + "\", \"" + hash + "\"},";
        GTEST_SKIP() << text;
    }
    for (const auto& [name, hash] : row->second) EXPECT_EQ(made.at(name), hash) << name << " on " << platformKey();
}

}  // namespace
}  // namespace zelt::synth::river
