// Command lumavane-cluster-tools holds the helpers of the test cluster scripts.
//
//	free-ports N        prints N distinct free TCP ports on 127.0.0.1, one a line
//	echo-server ADDR    echoes every byte received on ADDR back to its sender
package main

import (
	"fmt"
	"io"
	"net"
	"os"
	"strconv"
)

func main() {
	if len(os.Args) != 3 {
		usage()
	}
	switch os.Args[1] {
	case "free-ports":
		n, err := strconv.Atoi(os.Args[2])
		if err != nil || n < 1 || n > 64 {
			usage()
		}
		if err := freePorts(n); err != nil {
			fail(err)
		}
	case "echo-server":
		if err := echoServer(os.Args[2]); err != nil {
			fail(err)
		}
	default:
		usage()
	}
}

// freePorts holds every listener open until all are chosen so no port repeats.
func freePorts(n int) error {
	listeners := make([]net.Listener, 0, n)
	defer func() {
		for _, l := range listeners {
			l.Close()
		}
	}()
	for range n {
		l, err := net.Listen("tcp", "127.0.0.1:0")
		if err != nil {
			return err
		}
		listeners = append(listeners, l)
	}
	for _, l := range listeners {
		fmt.Println(l.Addr().(*net.TCPAddr).Port)
	}
	return nil
}

func echoServer(addr string) error {
	l, err := net.Listen("tcp", addr)
	if err != nil {
		return err
	}
	for {
		conn, err := l.Accept()
		if err != nil {
			return err
		}
		go func() {
			defer conn.Close()
			io.Copy(conn, conn)
		}()
	}
}

func usage() {
	fmt.Fprintln(os.Stderr, "usage: lumavane-cluster-tools free-ports N | echo-server ADDR")
	os.Exit(2)
}

func fail(err error) {
	fmt.Fprintln(os.Stderr, "lumavane-cluster-tools:", err)
	os.Exit(1)
}
