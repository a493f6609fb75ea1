select
    pickup_month,
    payment_type,
    count(*) as trips,
    avg(duration_minutes) as avg_minutes,
    median(distance_miles) as median_miles,
    quantile_cont(fare_amount, [0.25, 0.5, 0.75]) as fare_quartiles,
    arg_max(trip_id, fare_amount) as most_expensive_trip,
    max_by(vendor_id, tip_rate) as most_generous_vendor,
    count(*) filter (where tip_amount > 0) as tipped_trips,
    histogram(passenger_count) as passenger_histogram,
    list(distinct vendor_id order by vendor_id) as vendors
from __ref('stg_files__trips')
group by all
order by all
