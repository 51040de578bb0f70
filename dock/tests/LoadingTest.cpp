#include "ObsTestEnv.h"
