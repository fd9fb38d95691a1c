/* A stand-in for Tavrel, the converter, as Wine runs it: it reads tavrel.dat in its own folder
 * through Windows' own file calls and writes it to standard output, and, given a text, saves that
 * as its settings, as the converter does when the user saves them. */
#include <fcntl.h>
#include <io.h>
#include <stdio.h>
#include <string.h>
#include <windows.h>

int main(int argc, char **argv) {
    HANDLE data = CreateFileA("tavrel.dat", GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, NULL);
    if (data == INVALID_HANDLE_VALUE) {
        fprintf(stderr, "cannot open tavrel.dat: %lu\n", GetLastError());
        return 1;
    }
    char bytes[65536];
    DWORD got = 0;
    BOOL read = ReadFile(data, bytes, sizeof bytes, &got, NULL);
    CloseHandle(data);
    if (!read) {
        return 1;
    }
    _setmode(_fileno(stdout), _O_BINARY); /* the bytes as they are, no line ends made CR LF */
    fwrite(bytes, 1, got, stdout);
    if (argc > 1) {
        HANDLE saved = CreateFileA("tavrel.dat", GENERIC_WRITE, 0, NULL, CREATE_ALWAYS,
                                   FILE_ATTRIBUTE_NORMAL, NULL);
        DWORD put = 0;
        if (saved == INVALID_HANDLE_VALUE ||
            !WriteFile(saved, argv[1], (DWORD)strlen(argv[1]), &put, NULL)) {
            return 1;
        }
        CloseHandle(saved);
    }
    return 0;
}
