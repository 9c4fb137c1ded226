/*
 * Checks the rules that filters share through ZPFilterBase: how a knob position becomes a value,
 * which keys drive which parameters, how filters are created and copied by name or kind, and how a
 * chain passes on audio and knob moves. Two numberings meet here. The mapping calls count keys and
 * parameters from 1, while SetEffectParam, row and GetParam count from 0, so key 1 with parameter
 * 3 is knob 0 with row 2.
 */
#include "effects_support.h"

#include "audio/effects/ZPFilterPramEQ.h"

#include <gtest/gtest.h>

using dj::audio::ZPFilterBase;

TEST(FilterContract, KnobPositionToValueFollowsTwoSegments)
{
    // Positions 0 to 500 run from min to centre and 500 to 1000 from centre to max: 750 over 0,
    // 10, 100 is 10 + 0.5 * 90 = 55. Rows may descend, as 4 to 3.5 does. For integer rows 400 over
    // 1, 5 is 4.2 and gives 4, and -0.7 gives 0, where rounding to nearest would give -1.
    struct Case {
        int position;
        float min, centre, max;
        bool integer;
        float expected;
    } cases[] = {
        {250, 0, 10, 100, false, 5},   {750, 0, 10, 100, false, 55},  {1000, 4, 3.75f, 3.5f, false, 3.5f},
        {400, 1, 5, 10, true, 4},      {0, -24, 0, 12, false, -24},   {500, -24, 0, 12, false, 0},
        {1000, -24, 0, 12, false, 12}, {0, -0.7f, 0, 0, true, 0},     {500, 0, -0.1f, -120, false, -0.1f},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(ZPFilterBase::computeValueFromUI(c.position, c.min, c.centre, c.max, c.integer), c.expected)
            << "position " << c.position;
}

TEST(FilterContract, MappingTextForms)
{
    // Empty and non-numeric pieces are dropped, not read as 0.
    EXPECT_EQ(ZPFilterBase::intVectorFromString(QStringLiteral("1,,x,3")), (QVector<int>{1, 3}));
    EXPECT_EQ(ZPFilterBase::stringFromIntVector({}), QString());
    EXPECT_EQ(ZPFilterBase::stringFromIntVector({1, 3}), QStringLiteral("1,3"));
}

TEST(FilterContract, UpdateParamMapMovesAParameterOntoOneKey)
{
    dj::audio::ZPFilterPramEQ f(44100, 2);
    f.addParamMapping(1, 2);
    f.addParamMapping(3, 2);
    // Parameter 2 is asked for as index 1 here, and the answer lists the keys that drive it.
    EXPECT_EQ(f.getEffectMapingsForFilterParam(1), (QVector<int>{1, 3}));
    // The parameter leaves key 1, and key 3, which already had it, still lists it once.
    f.updateParamMap(3, 2);
    EXPECT_EQ(f.getEffectMapingsForFilterParam(1), QVector<int>{3});
    EXPECT_EQ(f.mappingsOfKey(3), QVector<int>{2});
    // Key 0 stands for no key: the parameter is taken away and added nowhere.
    f.updateParamMap(0, 2);
    EXPECT_TRUE(f.getEffectMapingsForFilterParam(1).isEmpty());
    // A description read twice lists a parameter twice under its key; moving it takes
    // one of them away per key.
    f.addParamMapping(1, 2);
    f.addParamMapping(1, 2);
    EXPECT_EQ(f.mappingsOfKey(1), (QVector<int>{2, 2}));
    f.updateParamMap(0, 2);
    EXPECT_EQ(f.mappingsOfKey(1), QVector<int>{2});
    // Takes away the second copy, so key 1 is empty before the bound is tested.
    f.updateParamMap(0, 2);
    // However often a description is read, a key holds a bounded list.
    for (int i = 0; i < 1000; ++i)
        f.addParamMapping(1, 1);
    EXPECT_EQ(f.mappingsOfKey(1).size(), ZPFilterBase::kMaxMappedPerKey);
    f.updateParamMap(0, 1);
    f.mappingsOfKey(1);
    // One copy goes per call, and the call above took the first, so the loop starts at 1 to make
    // kMaxMappedPerKey calls in total.
    for (int i = 1; i < ZPFilterBase::kMaxMappedPerKey; ++i)
        f.updateParamMap(0, 1);
    EXPECT_TRUE(f.mappingsOfKey(1).isEmpty());
    // Numbers naming no parameter of the filter are refused.
    f.addParamMapping(1, 4);
    f.addParamMapping(1, 0);
    EXPECT_TRUE(f.mappingsOfKey(1).isEmpty());
}

TEST(FilterContract, FactoryByNameAndKind)
{
    for (const auto& entry : dj::audio::ZPFilterBaseTypes) {
        // The factory returns a raw pointer that the caller must delete, hence the unique_ptr here
        // and around the duplicate.
        std::unique_ptr<ZPFilterBase> f(ZPFilterBase::CreateFilterInstance(QLatin1String(entry.xmlName), 44100, 2));
        ASSERT_NE(f, nullptr) << entry.xmlName;
        EXPECT_EQ(f->filterID(), int(entry.kind));
        EXPECT_EQ(f->filterIDString(), QLatin1String(entry.xmlName));
        std::unique_ptr<ZPFilterBase> copy(ZPFilterBase::DuplicateFilterInstance(f.get()));
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isCopy());
        EXPECT_EQ(copy->filterID(), int(entry.kind));
    }
    // An unknown name or a kind outside the table gives null, so callers have to check the result.
    EXPECT_EQ(ZPFilterBase::CreateFilterInstance(QStringLiteral("bitcrush"), 44100, 2), nullptr);
    EXPECT_EQ(ZPFilterBase::CreateFilterInstance(dj::audio::ZPFilterBaseType_enum(9), 44100, 2), nullptr);
}

TEST(FilterContract, NonZeroResultEndsTheChainForThatBlock)
{
    // a passes samples through at gain 1 and answers 2; b would double them. The buffer is
    // processed in place, so the 0.5 left by the first run is the input of the second, which gives
    // 0.5 * 1 * 2 = 1.
    et::ScriptedFilter a(1, 0, 2), b(2, 0, 0);
    a.setNextFilter(&b);
    std::vector<float> l(64, 0.5f), r(64, 0.5f);
    float* ch[2] = {l.data(), r.data()};
    EXPECT_EQ(a.Process(ch, ch, 64), 2);
    EXPECT_EQ(b.processCalls, 0);
    EXPECT_FLOAT_EQ(l[0], 0.5f);
    a.result = 0;
    EXPECT_EQ(a.Process(ch, ch, 64), 0);
    EXPECT_EQ(b.processCalls, 1);
    EXPECT_FLOAT_EQ(l[0], 1.0f);
}

TEST(FilterContract, KnobReachesMappedParametersAlongTheChain)
{
    dj::audio::ZPFilterPramEQ a(44100, 2), b(44100, 2);
    a.SetEQType(9);
    b.SetEQType(9);
    a.setNextFilter(&b);
    a.copyMinMaxRangeFrom(dj::audio::ZPFilterPramEQ_minmax, 3);
    // Both rows are driven by the same knob but have different ranges, so one position must give
    // each filter its own value: 1000 is 12 in a and 0 in b.
    a.row(2) = {2, -24, 0, 12, false, false};
    b.row(2) = {2, -12, 0, 0, false, false};
    a.addParamMapping(1, 3);
    b.addParamMapping(1, 3);
    // The call on a also reaches b, and the return value counts the parameters set along the
    // chain.
    EXPECT_EQ(a.SetEffectParam(0, 0), 2);
    EXPECT_FLOAT_EQ(a.GetParam(2), -24);
    EXPECT_FLOAT_EQ(b.GetParam(2), -12);
    EXPECT_EQ(a.SetEffectParam(0, 1000), 2);
    EXPECT_FLOAT_EQ(a.GetParam(2), 12);
    EXPECT_FLOAT_EQ(b.GetParam(2), 0);
    // Knob 1 drives nothing here.
    EXPECT_EQ(a.SetEffectParam(1, 0), 0);
    EXPECT_FLOAT_EQ(a.GetParam(2), 12);
}

TEST(FilterContract, DegenerateRowGivesItsOneValueAndPositionZero)
{
    dj::audio::ZPFilterPramEQ f(44100, 2);
    f.SetEQType(9);
    // Minimum, centre and maximum coincide, so the span is zero and a position cannot be worked
    // out by dividing by it; the answer has to be 0.
    f.row(2) = {2, 0, 0, 0, false, false};
    f.SetParam(2, 0);
    EXPECT_EQ(f.setParamFromUI(2, 0), 0);
    EXPECT_EQ(f.paramToUI(2), 0);
    EXPECT_FLOAT_EQ(f.GetParam(2), 0);
}
