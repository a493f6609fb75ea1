with source as (
    from read_parquet('data/raw/trips/*.parquet', hive_partitioning = true)
),

cleaned as (
    from source
    select
        trip_id,
        vendor_id::int as vendor_id,
        pickup_at::timestamp as pickup_at,
        dropoff_at::timestamp as dropoff_at,
        passenger_count::int as passenger_count,
        trip_distance::double as distance_miles,
        fare_amount::decimal(10, 2) as fare_amount,
        tip_amount::decimal(10, 2) as tip_amount,
        payment_type
    where pickup_at < dropoff_at
      and trip_distance between 0 and 500
)

from cleaned
select
    *,
    date_diff('minute', pickup_at, dropoff_at) as duration_minutes,
    strftime(pickup_at, '%Y-%m') as pickup_month,
    dayname(pickup_at) as pickup_weekday,
    hour(pickup_at) as pickup_hour,
    tip_amount / nullif(fare_amount, 0) as tip_rate
