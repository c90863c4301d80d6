/*
 * The default UTF-8 form converts the value to a string and then encodes it.
 */
#include "DbEngine.h"

#include "DbValues.h"

QByteArray TDbCursor::Utf8(int aIndex) const
{
    return DbValues::ToString(Value(aIndex)).toUtf8();
}
