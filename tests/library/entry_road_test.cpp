// What a drop on a deck brings into the library: only a file that opened as audio enters,
// with its length stored; a file that does not open (random bytes, an empty WAV, a text
// renamed .mp3, a folder) is refused with a notice and leaves the library as it was, also
// after a restart. A file whose name holds a backslash loads as itself and is one record.

#include "program_rig.h"

#include "app/nametables.h"
#include "dbase/VPlaylistDatabase.h"
#include "testkit/testkit.h"

#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <gtest/gtest.h>

namespace {

using dj::dbase::VPlaylistDatabase;

int trackCount()
{
    return VPlaylistDatabase::hasInstance() ? VPlaylistDatabase::getInstance()->m_allTracksSize() : -1;
}

bool known(const QString& path)
{
    return VPlaylistDatabase::hasInstance() && VPlaylistDatabase::getInstance()->m_allTracksContains(path);
}

double storedLength(const QString& path)
{
    if (!known(path))
        return -1;
    auto track = VPlaylistDatabase::getInstance()->m_allTracksValue(path);
    QMutexLocker lock(&track->mutex);
    return track->columns[dj::dbase::Length].toDouble();
}

bool writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A WAV header that says 16-bit stereo at 44.1 kHz and holds no sample.
QByteArray emptyWav()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    out.writeRawData("RIFF", 4);
    out << quint32(36);
    out.writeRawData("WAVEfmt ", 8);
    out << quint32(16) << quint16(1) << quint16(2) << quint32(44100) << quint32(44100 * 4) << quint16(4)
        << quint16(16);
    out.writeRawData("data", 4);
    out << quint32(0);
    return bytes;
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator generator(16);
    for (char& c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

TEST(EntryRoad, OnlyAFileThatOpensAsAudioEntersTheLibraryAndItsLengthIsStored)
{
    kt::TempHome home;
    const QDir dir(home.path());
    struct Bad {
        const char* name;
        QByteArray bytes; // empty with folder: a folder of that name
        bool folder;
    };
    const Bad bad[] = {
        {"random bytes.wav", randomBytes(200000), false},
        {"random bytes.mp3", randomBytes(65536), false},
        {"empty header.wav", emptyWav(), false},
        {"no bytes at all.wav", QByteArray(), false},
        {"a letter.mp3", QByteArray("Dear DJ,\nthis is not a song.\n").repeated(400), false},
        {"a folder.mp3", QByteArray(), true},
    };
    const QString good = dir.filePath(QStringLiteral("a real song.wav"));
    ASSERT_TRUE(rig::writeMusicWav(good, 12.5));

    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        const int before = trackCount();
        ASSERT_GE(before, 0);
        for (const Bad& b : bad) {
            SCOPED_TRACE(b.name);
            const QString path = dir.filePath(QString::fromUtf8(b.name));
            if (b.folder) {
                ASSERT_TRUE(dir.mkpath(path));
                // A folder that holds a song is still not a track.
                ASSERT_TRUE(QFile::copy(good, path + QStringLiteral("/inside.wav")));
            } else {
                ASSERT_TRUE(writeBytes(path, b.bytes));
            }
            program.errors.clear();
            program.drop(1, path);
            // The load is refused (or the drop is): nothing loads and the library does not grow.
            kt::spin(300);
            rig::onEngine([] {});
            kt::spin(200);
            EXPECT_FALSE(program.reported(dj::AUDIO_loaded_file, 1));
            // The DJ is told.
            EXPECT_TRUE(rig::waitFor([&] { return !program.errors.isEmpty(); }, 3000)) << "no notice";
            EXPECT_FALSE(known(path));
            EXPECT_EQ(trackCount(), before);
        }

        ASSERT_TRUE(program.drop(1, good));
        ASSERT_TRUE(program.waitLoaded(1));
        EXPECT_EQ(trackCount(), before + 1);
        ASSERT_TRUE(known(good));
        EXPECT_TRUE(rig::waitFor([&] { return std::abs(storedLength(good) - 12.5) < 0.01; }, 20000))
            << "stored length " << storedLength(good);
    }

    // After a restart the library holds the song with its length, and nothing else.
    rig::Program program;
    ASSERT_TRUE(program.started());
    EXPECT_TRUE(known(good));
    EXPECT_NEAR(storedLength(good), 12.5, 0.01);
    for (const Bad& b : bad)
        EXPECT_FALSE(known(dir.filePath(QString::fromUtf8(b.name)))) << b.name;
    EXPECT_FALSE(known(dir.filePath(QStringLiteral("a folder.mp3/inside.wav"))));
}

TEST(EntryRoad, AFileNamedWithABackslashLoadsAsItselfAndStaysOneRecordAfterARestart)
{
    kt::TempHome home;
    const QDir dir(home.path());
    // "live\take 2.wav" is a name of this system; "live/take 2.wav" is the file in the folder
    // "live", which the name gives when its backslash is read as a separator.
    const QString named = dir.filePath(QStringLiteral("live\\take 2.wav"));
    const QString decoy = dir.filePath(QStringLiteral("live/take 2.wav"));
    ASSERT_TRUE(dir.mkpath(QStringLiteral("live")));
    ASSERT_TRUE(rig::writeMusicWav(named, 6.5));
    ASSERT_TRUE(rig::writeMusicWav(decoy, 9.5));
    auto loadedPath = [](const rig::Program& program, int deck) {
        for (int i = program.reports.size() - 1; i >= 0; --i)
            if (program.reports.at(i) == qMakePair(dj::AUDIO_loaded_file, deck))
                return program.payloads.at(i).toString();
        return QString();
    };

    int count = -1;
    {
        rig::Program program;
        ASSERT_TRUE(program.started());
        const int before = trackCount();
        ASSERT_TRUE(program.drop(1, named));
        ASSERT_TRUE(program.waitLoaded(1)) << "deck 1 did not load the file";
        EXPECT_EQ(loadedPath(program, 1).toStdString(), named.toStdString());
        ASSERT_TRUE(program.drop(2, decoy));
        ASSERT_TRUE(program.waitLoaded(2));
        EXPECT_EQ(loadedPath(program, 2).toStdString(), decoy.toStdString());
        count = trackCount();
        EXPECT_EQ(count, before + 2);
        EXPECT_TRUE(rig::waitFor([&] { return std::abs(storedLength(named) - 6.5) < 0.01; }, 20000))
            << "stored length " << storedLength(named);
        EXPECT_TRUE(rig::waitFor([&] { return std::abs(storedLength(decoy) - 9.5) < 0.01; }, 20000))
            << "stored length " << storedLength(decoy);
    }

    rig::Program program;
    ASSERT_TRUE(program.started());
    EXPECT_NEAR(storedLength(named), 6.5, 0.01);
    EXPECT_NEAR(storedLength(decoy), 9.5, 0.01);
    EXPECT_EQ(trackCount(), count);
    ASSERT_TRUE(program.drop(1, named));
    ASSERT_TRUE(program.waitLoaded(1));
    EXPECT_EQ(loadedPath(program, 1).toStdString(), named.toStdString());
    EXPECT_EQ(trackCount(), count) << "the drop after the restart made a second record";
}

} // namespace
