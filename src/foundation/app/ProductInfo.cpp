/*
 * Returns the web address that the build passes in as TESSARON_WEB_ADDRESS, and stops the build
 * when it is not set. A unit test checks the address's form.
 */
#include "foundation/app/ProductInfo.h"

#ifndef TESSARON_WEB_ADDRESS
#error "TESSARON_WEB_ADDRESS must be set by the build"
#endif

namespace tessaron
{

juce::String product_web_address()
{
    return TESSARON_WEB_ADDRESS;
}

namespace
{
struct WebAddressTest final : juce::UnitTest
{
    WebAddressTest()
        : juce::UnitTest ("WebAddressTest", "")
    {
    }

    void runTest() override
    {
        beginTest ("address");

        const auto address = product_web_address();
        const juce::URL url (address);

        expect (url.isWellFormed(), "not a well-formed address: " + address);
        expectEquals (url.getScheme(), juce::String ("https"));
        expect (url.getDomain().isNotEmpty(), "no host in " + address);
        expect (address.endsWithChar ('/'), "pages are joined to it: it must end with '/'");
    }
};

// The juce::UnitTest constructor enters the object in the framework's list of tests, so this
// static object is what lets a runner find it.
WebAddressTest webAddressTest;
} // namespace

} // namespace tessaron
