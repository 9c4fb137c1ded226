// The placeholder engine of the text zone: one pass over the format text that replaces
// each placeholder by its value from the zone's value store.

#include "view/textzone_view.h"

#include "app/app_settings.h"
#include "app/nametables.h"

#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dj::view {

// Builds the text a zone shows by one walk over its format string in parse_text: plain characters
// are copied, and at a percent sign placeholderAt finds a row of this table, whose switch case
// appends the value. The row number doubles as the TF_ constant tested in the switch, so the order
// here has to follow those constants. Times pass through whole_ms and then get_formated_time, and
// the pitched ones are first divided by _stretch_ratio. The finished text is kept in _last_text,
// which slowly changing zones get back for a short while. The clock behind these readings is
// shared by all zones.
const std::array<TFStringId, TF_count> TFStringIds = {{
    {0, "%alert"},          {1, "%title"},          {2, "%author"},          {3, "%album"},
    {4, "%fullhour"},       {5, "%hour"},           {6, "%counter"},         {7, "%pitchrange"},
    {8, "%pitch"},          {9, "%key"},            {10, "%pkey"},           {11, "%timesignature"},
    {12, "%time"},          {13, "%Ptime"},         {14, "%Btime"},          {15, "%spent"},
    {16, "%Pspent"},        {17, "%Bspent"},        {18, "%Bleft"},          {19, "%left"},
    {20, "%Pleft"},         {21, "%namecue"},       {22, "%cue"},            {23, "%Pcue"},
    {24, "%Bcue"},          {25, "%tocue"},         {26, "%Ptocue"},         {27, "%Btocue"},
    {28, "%fromcue"},       {29, "%Pfromcue"},      {30, "%Bfromcue"},       {31, "%start"},
    {32, "%Pstart"},        {33, "%end"},           {34, "%Pend"},           {35, "%tostart"},
    {36, "%Ptostart"},      {37, "%fromstart"},     {38, "%Pfromstart"},     {39, "%fromend"},
    {40, "%Pfromend"},      {41, "%totalinfo"},     {42, "%bpm"},            {43, "%Pbpm"},
    {44, "%level"},         {45, "%comment"},       {46, "%currenteffect"},  {47, "%maineffect"},
    {48, "%arranger_sample"}, {49, "%mainsample"},  {50, "%sample"},         {51, "%loop"},
    {52, "%effect"},        {53, "%pitch_percent"}, {54, "%cpu"},            {55, "%peffect1_param1"},
    {56, "%peffect2_param1"}, {57, "%peffect3_param1"}, {58, "%loop_run"},
}};

namespace {

// One function-local instance serves every zone and is built on first use, so it does not depend
// on the order in which static objects are initialised.
textzone_view::Clock& zoneClock()
{
    static textzone_view::Clock clock;
    return clock;
}

qint64 systemMs()
{
    // Starts at the first call, so a reading means something only as a difference from another
    // one.
    static QElapsedTimer timer;
    if (!timer.isValid())
        timer.start();
    return timer.elapsed();
}

// The rows by the length of their text, longest first, so that the longest placeholder
// at a place wins ("%pitchrange" over "%pitch", "%loop_run" over "%loop").
const std::array<int, TF_count>& rowsLongestFirst()
{
    // Sorts row numbers and leaves TFStringIds untouched, because its positions must stay equal to
    // the row numbers. Built once, on the first lookup.
    static const std::array<int, TF_count> rows = [] {
        std::array<int, TF_count> r{};
        for (int i = 0; i < TF_count; ++i)
            r[size_t(i)] = i;
        std::stable_sort(r.begin(), r.end(), [](int a, int b) {
            return std::strlen(TFStringIds[size_t(a)].text) > std::strlen(TFStringIds[size_t(b)].text);
        });
        return r;
    }();
    return rows;
}

// The row of the placeholder at `at` (compared without regard to case), -1 for none.
int placeholderAt(const QString& text, int at)
{
    const QStringView rest = QStringView(text).mid(at);
    // A percent sign at the very end leaves this null, which equals no second letter in the table,
    // so the result is -1.
    const QChar second = rest.size() > 1 ? rest[1].toLower() : QChar();
    for (int row : rowsLongestFirst()) {
        const char* t = TFStringIds[size_t(row)].text;
        // A cheap test that skips most rows before the full comparison, since this runs for each
        // percent sign of each pass.
        if (QChar(QLatin1Char(t[1])).toLower() != second)
            continue;
        // "%PITCH" matches "%pitch" here; cases that care about the spelling check `exact` in
        // parse_text.
        if (rest.startsWith(QLatin1String(t), Qt::CaseInsensitive))
            return row;
    }
    return -1;
}

// The run of numeric characters at `at`.
QString digitsAt(const QString& text, int at)
{
    // isDigit also accepts digits of other scripts, which toInt turns into 0, so callers must cope
    // with a non-empty run that has no usable number.
    int end = at;
    while (end < text.size() && text[end].isDigit())
        ++end;
    return text.mid(at, end - at);
}

QString fixed(double v, int decimals)
{
    return QString::number(v, 'f', decimals);
}

// Rows the zone shows as "not implemented".
bool notImplementedRow(int row)
{
    // The range test relies on the rows from TF_start to TF_Pfromend being consecutive, 31 to 40
    // in the table.
    return row == TF_Btime || (row >= TF_start && row <= TF_Pfromend);
}

} // namespace

// Takes effect for all zones at their next reading. Either function may be left empty, and the
// real time is then used for it. Times already stored, such as _parse_time and _counter_time, are
// not converted to the new clock.
void textzone_view::setClock(Clock clock)
{
    zoneClock() = std::move(clock);
}

qint64 textzone_view::nowMs() const
{
    return zoneClock().elapsedMs ? zoneClock().elapsedMs() : systemMs();
}

QTime textzone_view::timeOfDay() const
{
    return zoneClock().timeOfDay ? zoneClock().timeOfDay() : QTime::currentTime();
}

qint64 textzone_view::whole_ms(double ms)
{
    // Not finite, or 100 hours and more either way: a time the format shows as "--:--:--".
    constexpr double kNoTime = 360000000.0;
    // Must come before the cast, as converting NaN or an out-of-range double to an integer is
    // undefined. It also catches the infinity from dividing by a zero _stretch_ratio.
    if (!std::isfinite(ms) || ms >= kNoTime || ms <= -kNoTime)
        return qint64(kNoTime);
    // Cuts toward zero: 1999.9 becomes 1999, and -0.5 becomes 0 and so loses its minus sign.
    return qint64(ms);
}

QString textzone_view::get_formated_time(qint64 ms) const
{
    // Testing the range first also means that the negation below cannot overflow.
    if (ms <= -360000000 || ms >= 360000000)
        return QStringLiteral("--:--:--");
    const qint64 a = ms < 0 ? -ms : ms;
    const qint64 seconds = a / 1000;
    const qint64 s = seconds % 60;
    const qint64 m = (seconds % 3600) / 60;
    const qint64 h = a / 3600000;
    if (h >= 100)
        return QStringLiteral("--:--:--");
    // The sign comes from ms and not from the rounded parts, so -500 gives "-0:00:00". A positive
    // time gets a blank in its place to keep the width. For example -3725000 gives 3725 seconds,
    // thus 1 hour, 2 minutes and 5 seconds: "-1:02:05".
    return QString(ms < 0 ? QLatin1Char('-') : QLatin1Char(' ')) + QString::number(h) + QLatin1Char(':')
           + QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')) + QLatin1Char(':')
           + QStringLiteral("%1").arg(s, 2, 10, QLatin1Char('0'));
}

// Channels 1 and 2 map to entries 0 and 1; another channel gets -1.0 and never reaches the array.
double textzone_view::deckPosition() const
{
    return _channel == 1 || _channel == 2 ? _song_pos[size_t(_channel - 1)] : -1.0;
}

QString textzone_view::keyText() const
{
    const int key = _key_results.key;
    if (key < 0 || key >= 24)
        return QStringLiteral(" - ");
    return QString::fromLatin1(global_settings.tonality_standard_notation ? key_name[key] : open_key_name[key]);
}

QString textzone_view::pitchPercent() const
{
    // A ratio of 1.05 gives "+5.0%", 0.98 gives "-2.0%" and 1.0 gives "0.0%". The plus sign is
    // chosen before rounding, so 1.0002 shows "+0.0%".
    const double c = (_stretch_ratio - 1.0) * 100.0;
    return (c > 0 ? QStringLiteral("+") : QString()) + fixed(c, 1) + QLatin1Char('%');
}

QString textzone_view::cueText(int row, int number) const
{
    const dj::AudioCue* found = nullptr;
    // The loop does not stop at a match, so of two cues with the same number the later one counts.
    for (const dj::AudioCue& c : _cues)
        if (c.number == number)
            found = &c;
    if (!found || found->number == 0)
        return QStringLiteral("not set");
    const double pos = found->seconds;
    const double deck = deckPosition();
    const double ratio = _stretch_ratio;
    switch (row) {
    case TF_namecue: return QStringLiteral("Cue ") + QString::number(number);
    case TF_cue: return get_formated_time(whole_ms(pos * 1000));
    // Track seconds divided by the ratio give playing time: a cue at 60 s with ratio 1.25 is
    // reached after 48 s.
    case TF_Pcue: return get_formated_time(whole_ms(pos * 1000 / ratio));
    case TF_tocue: return get_formated_time(whole_ms((pos - deck) * 1000));
    case TF_Ptocue: return get_formated_time(whole_ms((pos - deck) * 1000 / ratio));
    case TF_fromcue: return get_formated_time(whole_ms((deck - pos) * 1000));
    case TF_Pfromcue: return get_formated_time(whole_ms((deck - pos) * 1000 / ratio));
    // Reached by the "%Bcue", "%Btocue" and "%Bfromcue" rows, and only for a cue that is set;
    // otherwise "not set" has been returned above.
    default: return QStringLiteral("not implemented");
    }
}

QString textzone_view::parse_text(QString format)
{
    // Zones whose values change slowly take their last text for 300 ms.
    const bool fast = _editable || _uses_position || _uses_bpm || _uses_pitch || _uses_key || has(TF_peffect1_param1)
                      || has(TF_title) || has(TF_author) || has(TF_Ptime) || has(TF_loop_run);
    // This path leaves _parse_time alone, so frequent calls cannot hold the old text beyond 300 ms
    // after the last full pass.
    if (!fast && nowMs() - _parse_time < 300) {
        // A refresh a second on shows what came meanwhile.
        _clock_timer.start(1000);
        return _last_text;
    }
    _parse_time = nowMs();

    // Written into _media_info itself, so the title stays filled for later passes. baseName ends
    // at the first dot: "mix.v2.mp3" gives "mix".
    if (_media_info.title.isEmpty())
        _media_info.title = QFileInfo(_media_info.fileName).baseName();
    if (has(TF_fullhour) || has(TF_hour))
        _clock_timer.start(1000);
    if (has(TF_counter)) {
        // The start time is reset only on the pass where the counter appears, and only if the
        // current item asks for it; otherwise counting goes on from the old start.
        if (!_counter_running && current() && current()->resetcounter)
            _counter_time = nowMs();
        _counter_running = true;
    } else {
        _counter_running = false;
    }
    const double bpm = _bpm_results.bpm;
    // "%Pbpm___" asks for the tempo alone: the underscores go and no pitch line follows.
    const bool pbpmMarker = _uses_bpm && bpm > 0 && format.contains(QLatin1String("%Pbpm___"));
    // The "%sample" number that this pass substitutes: the one of the first occurrence.
    int sampleNumber = -1;
    // Two digits are read so that "%sample12" is taken as 12 and refused, not as sample 1 followed
    // by a "2". The search respects case, and -1 remains when no usable number follows.
    if (const int first = format.indexOf(QLatin1String("%sample")); first >= 0) {
        QString n = format.mid(first + 7, 1);
        if (first + 8 < format.size() && format[first + 8].isDigit())
            n += format[first + 8];
        bool ok = false;
        const int v = n.toInt(&ok);
        if (ok && v >= 1 && v <= 4 && v <= _samples.size())
            sampleNumber = v;
    }
    const double length = _media_info.length;

    QString out;
    out.reserve(format.size() + 32);
    int i = 0;
    // Values go to `out` and are never scanned again, so a title that contains "%bpm" appears as
    // it is.
    while (i < format.size()) {
        const QChar ch = format[i];
        if (ch != QLatin1Char('%')) {
            // With the marker present, any "___" in the format is dropped, not just the one behind
            // "%Pbpm".
            if (pbpmMarker && QStringView(format).mid(i, 3) == QLatin1String("___")) {
                i += 3;
                continue;
            }
            out += ch;
            ++i;
            continue;
        }
        const int row = placeholderAt(format, i);
        // A percent sign that starts no placeholder is ordinary text, as in "100%".
        if (row < 0) {
            out += ch;
            ++i;
            continue;
        }
        const int len = int(std::strlen(TFStringIds[size_t(row)].text));
        const QString written = format.mid(i, len);
        const bool exact = written == QLatin1String(TFStringIds[size_t(row)].text);
        auto keep = [&] { out += written; };
        // Moves past the placeholder before the switch, so cases that take a number read it at i.
        i += len;
        switch (row) {
        case TF_loop_run: out += _running_loop ? QStringLiteral("RUN") : QStringLiteral("LOOP"); break;
        case TF_alert: out += _status_text; break;
        case TF_title: out += _media_info.title; break;
        case TF_author: out += _media_info.artist; break;
        case TF_album: out += _media_info.album; break;
        case TF_fullhour: out += timeOfDay().toString(QStringLiteral("hh:mm:ss")); break;
        case TF_hour: out += timeOfDay().toString(QStringLiteral("h:mmAP")); break;
        case TF_counter:
            // The remainder keeps the value within one day, as QTime requires. Cutting to ten
            // characters leaves tenths of a second: 65250 ms gives "00:01:05:250" and shows
            // "00:01:05:2".
            out += QTime::fromMSecsSinceStartOfDay(int((nowMs() - _counter_time) % 86400000))
                       .toString(QStringLiteral("hh:mm:ss:zzz"))
                       .left(10);
            break;
        case TF_pitchrange:
            if (_uses_pitch && has(TF_pitchrange))
                out += _pitch_range >= 0 && _pitch_range < 10 ? QString::number(pitch_range[_pitch_range])
                                                              : QStringLiteral(" - ");
            else
                keep();
            break;
        case TF_pitch:
            if (_uses_pitch && has(TF_pitchrange))
                out += fixed(_pitch, 2);
            else
                keep();
            break;
        case TF_key:
        case TF_pkey: out += keyText(); break;
        case TF_timesignature: out += _time_signature; break;
        case TF_Ptime:
            // With a negative length the exact spelling vanishes, while another mix of case stays
            // as written.
            if (length < 0)
                exact ? void() : keep();
            else
                out += get_formated_time(whole_ms(length / _stretch_ratio * 1000));
            break;
        case TF_time: out += get_formated_time(whole_ms(length * 1000)); break;
        case TF_spent:
        case TF_Pspent:
        case TF_Bspent:
        case TF_left:
        case TF_Pleft:
        case TF_Bleft: {
            // Has to precede the _song_pos access below, whose index is valid for these two
            // channels.
            if (_channel != 1 && _channel != 2) {
                keep();
                break;
            }
            if (row == TF_Bspent || row == TF_Bleft) {
                out += QStringLiteral("not implemented");
                break;
            }
            // A negative position counts as the start of the track. With length 300, position 100
            // and ratio 1.25, "%left" shows 200 s and "%Pleft" 160 s, which is " 0:02:40".
            const double pos = std::max(0.0, _song_pos[size_t(_channel - 1)]);
            const double shown = row == TF_spent || row == TF_Pspent ? pos : length - pos;
            const bool pitched = row == TF_Pspent || row == TF_Pleft;
            out += get_formated_time(whole_ms((pitched ? shown / _stretch_ratio : shown) * 1000));
            break;
        }
        case TF_namecue:
        case TF_cue:
        case TF_Pcue:
        case TF_Bcue:
        case TF_tocue:
        case TF_Ptocue:
        case TF_Btocue:
        case TF_fromcue:
        case TF_Pfromcue:
        case TF_Bfromcue: {
            const QString digits = digitsAt(format, i);
            const int k = digits.toInt();
            i += int(digits.size());
            // Comparing with the number printed back refuses leading zeros and numbers too large
            // for int: "%cue5" is replaced, "%cue05" stays as written.
            if (!digits.isEmpty() && digits == QString::number(k))
                out += cueText(row, k);
            else
                out += written + digits;
            break;
        }
        case TF_totalinfo: out += _total_info; break;
        case TF_bpm:
            out += bpm > 0 ? fixed(bpm, 2) : QStringLiteral("-");
            break;
        case TF_Pbpm: {
            if (bpm <= 0) {
                out += QStringLiteral("-");
                break;
            }
            const double p = bpm * _stretch_ratio;
            // The tempo must belong to the loaded track; a result with another path shows "--.--"
            // unless the zone is editable.
            const bool analysed = _track_loaded && !_loaded_path.isEmpty() && _bpm_results.path == _loaded_path;
            if (analysed || _editable) {
                // The bend applies on top of the stretched tempo: 120 at ratio 1.05 is 126, and a
                // bend of 0.02 makes it 128.52. std::clamp needs its lower bound not above the
                // upper one, which holds for a positive bpm as long as the ratio is not negative.
                const float v = std::clamp(float(p * (1.0 + _pitch_bend)), 0.0f, float(2 * p));
                out += fixed(v, 2);
            } else {
                out += QStringLiteral("--.--");
            }
            break;
        }
        case TF_level: out += fixed(_level, 1); break;
        case TF_comment: out += _media_info.comment; break;
        case TF_currenteffect:
        case TF_maineffect: out += _effect_name; break;
        case TF_arranger_sample:
            out += _arranger_sample.isEmpty() ? QStringLiteral("not loaded") : _arranger_sample;
            break;
        case TF_mainsample:
            if (!_samples.isEmpty() && (_channel == 1 || _channel == 2) && _main_sample >= 1
                && _main_sample <= _samples.size())
                out += _samples[_main_sample - 1].name;
            break;
        case TF_sample: {
            const QString wanted = QStringLiteral("%sample") + QString::number(sampleNumber);
            // i already stands behind "%sample", so i - len is its start. If the first number was
            // 3, a later "%sample2" is kept, its digit following as plain text.
            if (sampleNumber > 0 && QStringView(format).mid(i - len, wanted.size()) == wanted) {
                out += _samples[sampleNumber - 1].name;
                i += int(wanted.size()) - len;
            } else {
                keep();
            }
            break;
        }
        case TF_loop: {
            QString shown = QStringLiteral("<->");
            if (_loop_beats >= 0.125f) {
                // Counts the doublings from an eighth of a beat: 0.125 gives 0, 4 gives 5 and 64
                // gives 9, the last index allowed. A length between the steps, such as 3 with
                // about 4.58, keeps "<->".
                const float k = float(std::log2(double(_loop_beats) * 8.0));
                if (k == std::floor(k) && k < 10)
                    shown = QString::fromLatin1(UILoopLengths[int(k)]);
            }
            out += shown;
            break;
        }
        case TF_effect: {
            const QString digits = digitsAt(format, i);
            i += int(digits.size());
            if (digits.isEmpty()) {
                out += QStringLiteral("No effect");
                break;
            }
            const int n = digits.toInt();
            QString name = QStringLiteral(" ");
            // Slot numbers start at 1, and slotList turns a slot into an index in effects, which
            // is checked in turn. A number that leads nowhere shows a single blank.
            if (n >= 1 && n <= _effects.effects.size() && n <= _effects.slotList.size()) {
                const int index = _effects.slotList[n - 1];
                if (index >= 0 && index < _effects.effects.size())
                    name = _effects.effects[index].name;
            }
            out += name;
            break;
        }
        case TF_pitch_percent:
            exact ? void(out += pitchPercent()) : keep();
            break;
        case TF_cpu:
            // The conversion cuts the fraction: a load of 0.379 shows "37%".
            exact ? void(out += QString::number(int(_cpu_load * 100)) + QLatin1Char('%')) : keep();
            break;
        case TF_peffect1_param1:
        case TF_peffect2_param1:
        case TF_peffect3_param1:
            // The subtraction yields 0 to 2 because the three rows follow one another in the
            // table.
            exact ? void(out += fixed(_effect_params[size_t(row - TF_peffect1_param1)], 0)) : keep();
            break;
        default:
            if (notImplementedRow(row))
                out += QStringLiteral("not implemented");
            else
                keep();
            break;
        }
    }
    // Added once at the end of the whole text, not beside the placeholder.
    if (_uses_bpm && has(TF_Pbpm) && bpm > 0 && !pbpmMarker)
        out += QLatin1Char('\n') + pitchPercent();
    // Applied to the finished text, so titles and names are raised as well. _last_text is stored
    // afterwards, and a slow zone shows a change of _caps_lock only with its next full pass.
    if (_caps_lock)
        out = out.toUpper();
    _last_text = out;
    return out;
}

} // namespace dj::view
