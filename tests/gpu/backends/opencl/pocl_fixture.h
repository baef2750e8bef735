#pragma once

#include "pocl_device.h"
