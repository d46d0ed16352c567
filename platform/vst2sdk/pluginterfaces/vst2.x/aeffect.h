// VST2 interface for JUCE's wrapper and hosting code, taken from the free fst headers.
#pragma once
#include "aeffectx.h"
