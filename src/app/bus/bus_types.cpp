/*
 * Registers the effect and automix types with Qt and passes user questions to one process-wide
 * replaceable handler, dropping them while none is set.
 */
#include "app/bus/AudioAnalyzeData.h"
#include "app/bus/AutomixOptions.h"
#include "app/bus/effect_reports.h"

#include <QMetaType>

namespace dj {

void registerEffectBankTypes()
{
    qRegisterMetaType<AUDIOEffectBankReport>("dj::AUDIOEffectBankReport");
    qRegisterMetaType<AUDIOEffectLimitInfo>("dj::AUDIOEffectLimitInfo");
}

void registerAutomixOptions()
{
    qRegisterMetaType<dj::AutomixOptions>("dj::AutomixOptions");
}

} // namespace dj

#include "app/bus/user_question.h"

#include <atomic>

namespace dj {

namespace {
std::atomic<QuestionSink> g_questionSink{nullptr};
} // namespace

void setQuestionSink(QuestionSink sink)
{
    g_questionSink.store(sink);
}

void askUser(const UserQuestion& question)
{
    // Loads the pointer once, so the null test and the call use the same sink even if another
    // thread replaces it in between.
    if (QuestionSink sink = g_questionSink.load())
        sink(question);
}

} // namespace dj
