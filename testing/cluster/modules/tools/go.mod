// Small helpers the cluster scripts need: free loopback ports and an echo
// server that port-forward tests reach through the fake nodes.
module lumavane.test/cluster/tools

go 1.24.0
