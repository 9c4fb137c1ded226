/*
 * Finds a tag by using the kind as row index, so rows must follow enum order; finds a kind by
 * searching.
 */
#include "model/tables.h"

namespace dj {

QString element_tag(int kind)
{
    if (kind < 0 || kind >= UIElementCount)
        return QString();
    return QLatin1String(UIElements[size_t(kind)].tag);
}

int element_kind(const QString& tag)
{
    for (const UIElementRow& row : UIElements)
        if (tag == QLatin1String(row.tag))
            return row.value;
    return -1;
}

} // namespace dj
