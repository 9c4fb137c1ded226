/*
 * Builds the one shared set of condition states, giving each its label and leaving it off at
 * start.
 */
#include "app/Console_conditions.h"

namespace dj {

console_conditions Console_conditions;

console_conditions::console_conditions()
{
    conditions[0].label = QStringLiteral("first condition");
    conditions[1].label = QStringLiteral("second condition");
    conditions[2].label = QStringLiteral("third condition");
    conditions[3].label = QStringLiteral("forth condition");
}

} // namespace dj
