#include "made_certificates.h"

#include <gtest/gtest.h>

#include "child_process.h"

void MakeCertificates(const ScratchDir& dir) {
  Launch launch;
  launch.argv = {"/bin/sh", "-ec",
                 "cd \"$0\"\n"
                 "set -f\n"
                 "key='-newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes'\n"
                 "openssl req -x509 $key -keyout ca.key -out ca.pem -days 2 -subj /CN=signer\n"
                 "openssl req -x509 $key -keyout other.key -out other.pem -days 2 -subj /CN=other\n"
                 "for name in server:IP:127.0.0.1 elsewhere:DNS:elsewhere.example "
                 "wildcard:DNS:*.rack.test partial:DNS:t*.rack.test; do\n"
                 "  file=${name%%:*}\n"
                 "  openssl req $key -keyout $file.key -out $file.csr -subj /CN=$file\n"
                 "  echo subjectAltName=${name#*:} >$file.names\n"
                 "  openssl x509 -req -in $file.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                 "-out $file.pem -days 2 -extfile $file.names\n"
                 "done\n"
                 "openssl req $key -keyout cnonly.key -out cnonly.csr -subj /CN=localhost\n"
                 "openssl x509 -req -in cnonly.csr -CA ca.pem -CAkey ca.key -CAcreateserial "
                 "-out cnonly.pem -days 2\n",
                 dir.Root()};
  const ProcessEnd made = RunProcess(launch);
  ASSERT_EQ(made.exitCode, 0) << made.err;
}
