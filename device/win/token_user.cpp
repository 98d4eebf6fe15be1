/*
 * Reads a token's user into one byte buffer; the SID points into it, so the buffer must outlive
 * the SID.
 */
#include "device/win/token_user.h"

namespace kt17 {

std::vector<std::byte> TokenUserOf(HANDLE process) {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(process, TOKEN_QUERY, &rawToken)) return {};
    const KernelHandle token(rawToken);
    // The call without a buffer is expected to fail; it only fills in size.
    DWORD size = 0;
    ::GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
    if (size < sizeof(TOKEN_USER)) return {};
    std::vector<std::byte> user(size);
    if (!::GetTokenInformation(token.get(), TokenUser, user.data(), size, &size)) return {};
    return user;
}

PSID SidOf(std::vector<std::byte>& tokenUser) {
    return reinterpret_cast<TOKEN_USER*>(tokenUser.data())->User.Sid;
}

}  // namespace kt17
