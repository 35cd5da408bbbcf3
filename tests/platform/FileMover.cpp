// A stand-in for another program working on files the tests hold open:
//   platform_file_mover rename FROM TO | delete PATH | write PATH TEXT
// Exit status 0 on success, 1 when the system refused, 2 on bad arguments.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string verb = argv[1];
    std::error_code error;
    if (verb == "rename" && argc == 4)
        std::filesystem::rename(std::filesystem::u8path(argv[2]), std::filesystem::u8path(argv[3]), error);
    else if (verb == "delete" && argc == 3)
        std::filesystem::remove(std::filesystem::u8path(argv[2]), error);
    else if (verb == "write" && argc == 4) {
        std::ofstream out(std::filesystem::u8path(argv[2]), std::ios::binary);
        out << argv[3];
        return out.good() ? 0 : 1;
    } else
        return 2;
    return error ? 1 : 0;
}
