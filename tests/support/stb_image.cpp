// stb's PNG decoder (Debian's libstb-dev), for tests that read back what tilvarex-view wrote.
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>
