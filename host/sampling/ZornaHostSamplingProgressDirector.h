#pragma once

/*  What the sampling worker sees of the thread it runs on: where to report its
    progress and whether it has been asked to stop (checked once per block). */
class ZornaHostSamplingProgressDirector
{
public:
    virtual ~ZornaHostSamplingProgressDirector() = default;

    /** 0..1 of the run done. */
    virtual void setProgress (double progress) = 0;

    /** True once the run has been asked to stop. */
    virtual bool threadShouldExit() = 0;
};
