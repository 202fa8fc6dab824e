/*
 * Builds shell command lines for the `openssl` program and leaves its keys and certificates as
 * files in a directory the caller supplies. The CA and the server's request come first, because
 * the failing certificates are signed with that CA key and reuse that server key. Results pass
 * between the steps only through fixed file names there, and an empty string means success.
 */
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
    // With -nodes the keys are stored unencrypted, so neither these commands nor later signing
    // stops for a passphrase.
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

std::string MakeFailingServerCertificates(const std::filesystem::path& dir,
                                          const std::string& subjectAltName) {
    std::string d = "'";
    d += dir.string();
    d += '\'';
    // `openssl ca` signs for any dates; it keeps its records in an index and a serial file.
    const std::string config = "[ca]\ndefault_ca = test\n[test]\ndatabase = " + dir.string() +
                               "/index.txt\nnew_certs_dir = " + dir.string() + "\nserial = " + dir.string() +
                               "/serial\ndefault_md = sha256\npolicy = anything\nunique_subject = no\n"
                               "[anything]\ncommonName = supplied\n";
    // The index must exist, though empty, before the first signing. Rewriting it and the serial
    // lets a repeated call in the same directory start afresh.
    if (!testing_process::WriteFile(dir / "ca.cnf", config) ||
        !testing_process::WriteFile(dir / "index.txt", "") ||
        !testing_process::WriteFile(dir / "serial", "1000\n") ||
        !testing_process::WriteFile(dir / "failing.ext", ServerExtensions(subjectAltName)) ||
        !testing_process::WriteFile(dir / "otherhost.ext", ServerExtensions("DNS:other.example")))
        return "cannot write the CA's files";
    // -batch signs without asking for confirmation. Each signing uses this one request, so the
    // subjects are identical, which the index accepts only because of unique_subject = no.
    const std::string sign = "openssl ca -batch -notext -config " + d + "/ca.cnf -cert " + d +
                             "/ca.pem -keyfile " + d + "/ca.key -in " + d + "/server.csr";
    // Serials count up in hexadecimal from 1000, so notyet.pem gets 1001. A failure leaves the
    // later certificates unmade.
    return testing_process::RunCommands({
        sign + " -extfile " + d + "/failing.ext -startdate 20200101000000Z -enddate 20200102000000Z -out " +
            d + "/expired.pem",
        sign + " -extfile " + d + "/failing.ext -startdate 20990101000000Z -enddate 20991231000000Z -out " +
            d + "/notyet.pem",
        sign + " -extfile " + d + "/otherhost.ext -days 1 -out " + d + "/otherhost.pem",
        "openssl req -x509 -key " + d + "/server.key -days 1 -subj '/CN=127.0.0.1' -addext 'subjectAltName=" +
            subjectAltName + "' -out " + d + "/selfsigned.pem",
    });
}

} // namespace testing_certificates
