#pragma once

// What the tests of docregister share.

class tTK_MercaltoProxy;

// The coded lists' temporary tables as the proxy decodes them, made on the proxy's connection in the
// embedded engine's own words: its rules do not rewrite the decoding statement yet.
void DecodeCodedLists(tTK_MercaltoProxy& aProxy);
