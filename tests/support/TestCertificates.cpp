#include "support/TestCertificates.h"

#include "support/Processes.h"

namespace testing_certificates {

std::string MakeCaAndServerRequest(const std::filesystem::path& dir, const std::string& caName, int caDays) {
    // Appended, not "'" + dir.string(): GCC 12 at -O3 wrongly reports -Wrestrict for that form.
    std::string d = "'";
    d += dir.string();
    d += '\'';
    // P-256 keys are made in milliseconds, where RSA keys would slow every run.
    const std::string ec = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
    return testing_process::RunCommands({
        "openssl req -x509" + ec + " -days " + std::to_string(caDays) + " -subj '/CN=" + caName +
            "' -keyout " + d + "/ca.key -out " + d + "/ca.pem",
        "openssl req -new" + ec + " -subj '/CN=127.0.0.1' -keyout " + d + "/server.key -out " + d +
            "/server.csr",
    });
}

std::string ServerExtensions(const std::string& subjectAltName) {
    return "subjectAltName=" + subjectAltName + "\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n";
}

} // namespace testing_certificates
