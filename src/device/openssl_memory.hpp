// OpenSSL's memory, taken through functions of ours so that an allocation the C library refuses
// never reaches OpenSSL as a failure.
#pragma once

namespace device::openssl_memory {

// OpenSSL does not check every allocation it makes: 3.0 reports success when its default library
// context could not be made, 3.5 can make an SSL without its record layer, and the next use of
// either ends the process by SIGSEGV, with no call in between for the program to look. So OpenSSL
// takes its memory through the functions installed here: an allocation that the C library
// refuses is served from a reserve instead, and noted; the work that needed it then ends with
// "out of memory" (TakeShortage), by the program's hand, not by OpenSSL's.
//
// Installs them, once per process, before anything has made OpenSSL allocate: OpenSSL takes new
// functions only then. Found at run time where libcurl loaded OpenSSL, as the program itself does
// not link it; without OpenSSL (another TLS library) it does nothing.
void Guard();

// Whether an allocation of OpenSSL's was refused since the last call (on any thread), and so
// served from the reserve or, once that is spent, refused to OpenSSL too.
bool TakeShortage();

}  // namespace device::openssl_memory
