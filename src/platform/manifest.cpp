#include "platform/manifest.h"
