#pragma once
#include "online/API_Adaptor.h"
#include "../../service/src/storage/Database.h"
