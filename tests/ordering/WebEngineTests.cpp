// This test program runs the browser engine, whose library trips AddressSanitizer's
// new/delete size check: the test main turns that check off here, and only here.
extern "C" int albumenTestsRunTheWebEngine()
{
    return 1;
}
