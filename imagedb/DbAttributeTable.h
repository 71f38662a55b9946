#ifndef IMAGEDB_DBATTRIBUTETABLE_H
#define IMAGEDB_DBATTRIBUTETABLE_H

#include "foundation/FndTypes.h"

// The query attributes of the image database by information level.  The
// table describes the index's attributes; no part of this system queries by
// it.

enum DB_Level { DB_LevelPatient = 0, DB_LevelStudy = 1, DB_LevelSeries = 2, DB_LevelImage = 3 };
enum DB_KeyType { DB_KeyUnique = 0, DB_KeyRequired = 1, DB_KeyOptional = 2 };
enum DB_ValueClass {
    DB_ValueDate = 0, DB_ValueTime = 1, DB_ValueUid = 2, DB_ValueString = 3, DB_ValueNumber = 4
};

struct DB_AttributeEntry
{
    Uint16 group;
    Uint16 element;
    DB_Level level;
    DB_KeyType keyType;
    DB_ValueClass valueClass;
};

const int DB_ATTRIBUTE_COUNT = 34;
extern const DB_AttributeEntry DB_attributeTable[DB_ATTRIBUTE_COUNT];

#endif
