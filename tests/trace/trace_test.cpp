/*
 * Checks the tracing shim in two ways: a traced failure is captured as a record while its code
 * passes back to the caller, and result codes turn into their symbolic names.
 */
#include "platform/d3dx/d3dxerr.h"
#include "platform/d3dx/dxtrace.h"

#include <gtest/gtest.h>

TEST(Trace, RecorderCollectsReportsAndReturnsTheCode) {
    kelvarn::ScopedTraceCapture capture;
    HRESULT hr = DXTraceA("GFX\\GFX_Init.cpp", 42, D3DERR_INVALIDCALL, "", TRUE);
    EXPECT_EQ(hr, D3DERR_INVALIDCALL);
    // Fatal on a mismatch, because the next lines index record 0.
    ASSERT_EQ(capture.records().size(), 1u);
    EXPECT_EQ(capture.records()[0].line, 42u);
    EXPECT_TRUE(capture.records()[0].popMsgBox);
}

TEST(Trace, NamesOfResultCodes) {
    // The documented numbers: facility 0x876, codes 2156, 2073 and 2905.
    EXPECT_STREQ(DXGetErrorStringA((HRESULT)0x8876086CL), "D3DERR_INVALIDCALL");
    EXPECT_STREQ(DXGetErrorStringA((HRESULT)0x88760819L), "D3DERR_UNSUPPORTEDCOLOROPERATION");
    EXPECT_STREQ(DXGetErrorStringA((HRESULT)0x88760B59L), "D3DXERR_INVALIDDATA");
    EXPECT_STREQ(DXGetErrorStringA(S_OK), "S_OK");
    // A code without a name yields the text "Unknown", not a null pointer.
    EXPECT_STREQ(DXGetErrorStringA((HRESULT)0x12345678L), "Unknown");
}
