// orv-bench-copy: the floor for a stream copy, the file's bytes moved as
// they are.
//
//   orv-bench-copy IN OUT
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    if (argc != 3) {
        fprintf(stderr, "usage: orv-bench-copy IN OUT\n");
        return 1;
    }
    int in = open(argv[1], O_RDONLY);
    int out = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0) {
        perror("open");
        return 1;
    }
    std::vector<char> buf(1 << 20);
    ssize_t n;
    while ((n = read(in, buf.data(), buf.size())) > 0) {
        // write may take fewer bytes than offered. With n at 1000 and 600 taken, the next turn
        // sends the last 400 from offset 600.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(out, buf.data() + done, static_cast<size_t>(n - done));
            if (w < 0) {
                perror("write");
                return 1;
            }
            done += w;
        }
    }
    // A read of 0 is the end of the input and a negative one an error. Closing the output is
    // checked too, since some file systems report a failed write only then.
    if (n < 0 || close(out) < 0) {
        perror(n < 0 ? "read" : "close");
        return 1;
    }
    close(in);
    return 0;
}
