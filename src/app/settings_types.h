#pragma once
// The settings enumerations live with the records that store them, one layer
// down, so that the file readers and writers can use them too.
#include "project/settings_types.h"
