// Certificates made by openssl for the tests of TLS ports.
#ifndef QUENDRIX_TESTS_E2E_MADE_CERTIFICATES_H
#define QUENDRIX_TESTS_E2E_MADE_CERTIFICATES_H

#include "scratch_dir.h"

// An authority, the certificates it signs for 127.0.0.1 (server), for
// another name (elsewhere), for every name in rack.test (wildcard) and for the
// names in rack.test that begin with t (partial), and an authority that signed
// nothing, all made for the test in dir.
void MakeCertificates(const ScratchDir& dir);

#endif
