#include "tests/d3d8/d3d8_test_util.h"
