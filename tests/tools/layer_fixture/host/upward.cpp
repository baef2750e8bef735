// A host file that reaches up into the effects: the layer check must refuse it.
#include "effects/effect_instance.h"
