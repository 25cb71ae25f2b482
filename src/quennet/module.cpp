// module quennet
