// A sample file loaded into a slot through the engine, as the skin's LOAD of a slot sends it:
// the deck lists the slot under the file's name, and a file the slot refuses (more than two
// channels, longer than 31 s) leaves the slot listed as "<not loaded>", not under the
// refused file's name.

#include "program_rig.h"

#include "app/bus/control_value.h"
#include "app/bus/deck_reports.h"
#include "audio/BassControl.h"
#include "testkit/audio_fixtures.h"
#include "testkit/testkit.h"

#include <QCoreApplication>
#include <QDir>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

// `seconds` of a hit every quarter second at a level that changes, each channel its own
// share of it.
std::vector<float> hits(double seconds, int rate, int channels)
{
    const long long frames = (long long)(seconds * rate);
    std::vector<float> out(size_t(frames) * size_t(channels));
    for (long long i = 0; i < frames; ++i) {
        const long long in = i % (rate / 4);
        const float x = float((0.3 + 0.2 * double((i / (rate / 4)) % 3)) * std::exp(-double(in) / 200.0)
                              * std::cos(double(in) * 0.1));
        for (int c = 0; c < channels; ++c)
            out[size_t(i * channels + c)] = x / float(1 + c);
    }
    return out;
}

// The name deck 1 listed for its slot `slot` after the slot reported its load, or its
// refusal; empty until then.
QString listedName(const rig::Program& p, int slot)
{
    const int channel = 1000 + slot;
    int told = -1;
    for (int r = 0; r < int(p.reports.size()) && told < 0; ++r)
        if ((p.reports[r].first == dj::AUDIO_loaded_file || p.reports[r].first == dj::AUDIO_sample_load_failed)
            && p.reports[r].second == channel)
            told = r;
    if (told < 0)
        return {};
    for (int r = int(p.reports.size()) - 1; r > told; --r)
        if (p.reports[r].first == dj::AUDIO_samples && p.reports[r].second == 1) {
            const auto report = p.payloads[r].value<dj::AUDIOSamples>();
            for (const dj::AUDIOSample& s : report.samples)
                if (s.slot == slot)
                    return s.name;
        }
    return {};
}

} // namespace

TEST(SamplerSlotRoad, ARefusedFileLeavesTheSlotListedAsNotLoaded)
{
    kt::TempHome home;
    const int rate = 22050;
    const struct {
        const char* name;
        double seconds;
        int channels;
        const char* listed;
    } cases[] = {
        {"kept hit.wav", 1.0, 2, "kept hit"},
        {"three.wav", 0.5, 3, "<not loaded>"},
        {"surround.wav", 0.5, 6, "<not loaded>"},
        {"kept hit.wav", 1.0, 2, "kept hit"},
        {"too long.wav", 31.5, 1, "<not loaded>"},
    };
    rig::Program program;
    ASSERT_TRUE(program.started());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = QDir(home.path()).filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(kt::writeTestWav(path, hits(c.seconds, rate, c.channels), rate, c.channels, false));
        // What the engine still had to tell of the case before is told first.
        rig::onEngine([] {});
        QCoreApplication::processEvents();
        program.reports.clear();
        program.payloads.clear();
        dj::control_value v;
        v.kind = dj::VALUE_set;
        v.pressed = true;
        v.extra = path;
        rig::onEngine([&] { program.engine()->received_ui_action(dj::UI_sample_load, 1002, v); });
        ASSERT_TRUE(rig::waitFor([&] { return !listedName(program, 2).isEmpty(); }, 10000));
        rig::waitFor([&] { return listedName(program, 2) == QLatin1String(c.listed); }, 2000);
        EXPECT_EQ(listedName(program, 2).toStdString(), std::string(c.listed));
    }
}
