// The program's application object. JUCE's standalone client supplies main,
// which asks this function for the application; only the program links it.
#include "LV_StandaloneFilterApp.h"

juce::JUCEApplicationBase* juce_CreateApplication();

juce::JUCEApplicationBase* juce_CreateApplication() { return new LV_StandaloneFilterApp(); }
