/*
 * Builds the processor directly, without a host, and checks its reported name.
 */
#include <gtest/gtest.h>

#include "Parameters.h"
#include "PluginProcessor.h"

TEST (Processor, Smoke)
{
    SnarlixAudioProcessor p;
    EXPECT_EQ (p.getName(), "Snarlix");
}
