// module program
