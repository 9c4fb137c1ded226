// The output rows of the audio page: what each row offers and how it repairs its record,
// rows that keep editing their own record however the list changes, and splitting into
// mono outputs and merging back.

#include "engine_support.h"

#include "settings/AudioElementWidget.h"
#include "audio/AudioOutputs.h"
#include "settings/settings_audio.h"
#include "sound/core/sound.h"

#include <QComboBox>
#include <gtest/gtest.h>

using namespace enginetest;
using dj::audio::AudioElement;
using dj::audio::AudioElementWidget;
using dj::audio::AudioOutputs;
using dj::audio::settings_audio;

namespace {

kt::TempHome g_home; // the settings document of these tests

QStringList texts(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i)
        out << box->itemText(i) + QLatin1Char('=') + box->itemData(i).toString();
    return out;
}

class Rows : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioOutputs::GetDevices();
        output = AudioOutputs::outputDevices().value(0);
        input = AudioOutputs::inputDevices().value(0);
        ASSERT_TRUE(output && input);
    }
    // A row for one record of a list of its own.
    AudioElementWidget* row(const AudioElement& e)
    {
        list.push_back(std::make_shared<AudioElement>(e));
        widgets.push_back(std::make_unique<AudioElementWidget>(&list, list.back()));
        return widgets.back().get();
    }
    QSharedPointer<dj::audio::AudioDevice> output, input;
    dj::audio::ElementRecords list;
    std::vector<std::unique_ptr<AudioElementWidget>> widgets;
};

TEST_F(Rows, OfferTheDevicesChannelsAndRepairTheRecord)
{
    struct Case {
        const char* what;
        bool in, mono;
        int type, channel;
        QStringList channels;
        int repairedChannel;
        QStringList types;
    };
    const QStringList outTypes = {"Master=0", "Headphones=1", "Deck A=2", "Deck B=3"};
    const Case cases[] = {
        {"stereo output", false, false, 1, 2, {"Outputs 1&2=0", "Outputs 3&4=2"}, 2, outTypes},
        {"mono output", false, true, 0, 3, {"Output 1=0", "Output 2=1", "Output 3=2", "Output 4=3"}, 3, outTypes},
        {"pair on an odd channel", false, false, 0, 1, {"Outputs 1&2=0", "Outputs 3&4=2"}, 0, outTypes},
        {"stereo input", true, false, 0, 0, {"Inputs 1&2=0"}, 0, {"Deck A=2", "Deck B=3"}},
        {"mono input", true, true, 3, 1, {"Input 1=0", "Input 2=1"}, 1, {"Deck A=2", "Deck B=3"}},
    };
    for (const Case& c : cases) {
        AudioElement e;
        e.type = dj::audio::AudioElementType(c.type);
        e.mono = c.mono;
        e.channel = c.channel;
        // A record of its own that names the device in other letters.
        e.device = QSharedPointer<dj::audio::AudioDevice>::create(*(c.in ? input : output));
        e.device->name = e.device->name.toUpper();
        AudioElementWidget* r = row(e);
        EXPECT_EQ(texts(r->channelBox()), c.channels) << c.what;
        EXPECT_EQ(list.back()->channel, c.repairedChannel) << c.what;
        EXPECT_EQ(texts(r->typeBox()), c.types) << c.what;
        EXPECT_EQ(list.back()->device, c.in ? input : output) << c.what; // the listed record
        EXPECT_EQ(r->monoTypeBox()->isVisibleTo(r), c.mono) << c.what;
    }
    // An input stored as Master shows Deck A, and keeps its type until the user changes it.
    AudioElement stored;
    stored.device = input;
    AudioElementWidget* r = row(stored);
    EXPECT_EQ(r->typeBox()->currentText(), QStringLiteral("Deck A"));
    EXPECT_EQ(list.back()->type, dj::audio::Master);
}

TEST_F(Rows, ARowEditsItsRecordAndRefillsWithoutReentering)
{
    AudioElement e;
    e.device = output;
    AudioElementWidget* r = row(e);
    r->channelBox()->setCurrentIndex(1);
    EXPECT_EQ(list.back()->channel, 2);
    r->typeBox()->setCurrentIndex(r->typeBox()->findData(int(dj::audio::DeckB)));
    EXPECT_EQ(list.back()->type, dj::audio::DeckB);
    EXPECT_EQ(list.back()->channel, 2); // the refill kept the channel
    EXPECT_EQ(r->channelBox()->currentData().toInt(), 2);
}

TEST(PageRows, RowsKeepTheirOwnRecordsBeyondAHundredAndAfterRemovals)
{
    settings_audio page;
    page.open_settings();
    ASSERT_EQ(page.rows().size(), 2);
    for (int i = 0; i < 120; ++i)
        page.onAdd_audio_outputs_element();
    ASSERT_EQ(page.elements().size(), 122u);
    // Remove the first row: every later row now edits a record one place earlier.
    page.rows()[0]->on_btnDelete();
    ASSERT_EQ(page.elements().size(), 121u);
    ASSERT_EQ(page.rows().size(), 121);
    AudioElementWidget* r = page.rows()[110];
    r->channelBox()->setCurrentIndex(1);
    const auto elements = page.elements();
    EXPECT_EQ(elements[110].channel, 2);
    for (size_t i = 1; i < elements.size(); ++i)
        if (i != 110) {
            EXPECT_EQ(elements[i].channel, 0) << i;
        }
    EXPECT_EQ(elements[0].type, dj::audio::Headphones); // the former second record
}

TEST(PageRows, SplitIntoMonoAndMergeBack)
{
    settings_audio page;
    page.open_settings();
    const std::vector<AudioElement> stereo = page.elements();
    ASSERT_EQ(stereo.size(), 2u);

    page.split_audio_elements(true);
    std::vector<AudioElement> mono = page.elements();
    ASSERT_EQ(mono.size(), 4u);
    const int expected[4][3] = {{0, 0, 0}, {0, 1, 1}, {1, 0, 2}, {1, 1, 3}}; // type, mono type, channel
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_TRUE(mono[i].mono);
        EXPECT_EQ(int(mono[i].type), expected[i][0]) << i;
        EXPECT_EQ(mono[i].mono_type, expected[i][1]) << i;
        EXPECT_EQ(mono[i].channel, expected[i][2]) << i;
    }
    EXPECT_EQ(page.rows().size(), 4);

    page.merge_audio_elements(true);
    EXPECT_EQ(page.elements(), stereo);

    // A mono output whose partner channel has no record is dropped by the merge.
    page.split_audio_elements(true);
    page.rows()[1]->on_btnDelete(); // Master right
    page.merge_audio_elements(true);
    ASSERT_EQ(page.elements().size(), 1u);
    EXPECT_EQ(page.elements()[0].type, dj::audio::Headphones);
    EXPECT_FALSE(page.elements()[0].mono);
}

} // namespace
