// TEMPORARY stubs so that the parallel work links; replaced whole.
#include "FactorizationThread.h"

FactorizationThread::FactorizationThread (SorvaneAudioProcessor& o) : juce::Thread ("Factorization thread"), owner (o) {}
FactorizationThread::~FactorizationThread() { stopThread (1000); }
void FactorizationThread::run() {}
void FactorizationThread::setSoundPath (const juce::String& path) { const juce::SpinLock::ScopedLockType l (soundPathLock); soundPath = path; }
juce::String FactorizationThread::getSoundPath() const { const juce::SpinLock::ScopedLockType l (soundPathLock); return soundPath; }
